#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "app/main_window.h"

namespace byteshift {
namespace {

using std::filesystem::path;

// An absolute path on the platform the test runs on, from a relative one.
path absolute(const char8_t* relative) {
#ifdef _WIN32
  return path(u8"C:\\") / path(relative);
#else
  return path(u8"/") / path(relative);
#endif
}

struct UserConfigCase {
  const char* name;
  path xdgConfigHome;  // empty: unset
  path home;
  std::optional<path> folder;  // the settings file's folder; none: nothing can be saved
};

void PrintTo(const UserConfigCase& row, std::ostream* out) { *out << row.name; }

class UserConfigTable : public ::testing::TestWithParam<UserConfigCase> {};

TEST_P(UserConfigTable, SettingsFileIsInTheUsersConfigFolder) {
  const UserConfigCase& row = GetParam();
  const path expected = row.folder ? *row.folder / path(u8"配置.ini") : path();
  EXPECT_EQ(settingsPathInUserConfig(row.xdgConfigHome, row.home), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigTable,
    ::testing::Values(
        UserConfigCase{"XdgSet", absolute(u8"xdg"), absolute(u8"home/ann"),
                       absolute(u8"xdg/byteshift")},
        UserConfigCase{"XdgSetWithoutHome", absolute(u8"xdg"), {}, absolute(u8"xdg/byteshift")},
        UserConfigCase{"XdgSetWithRelativeHome", absolute(u8"xdg"), path(u8"ann"),
                       absolute(u8"xdg/byteshift")},
        UserConfigCase{"XdgWithTrailingSeparator", absolute(u8"xdg/"), absolute(u8"home/ann"),
                       absolute(u8"xdg/byteshift")},
        UserConfigCase{
            "XdgUnset", {}, absolute(u8"home/ann"), absolute(u8"home/ann/.config/byteshift")},
        UserConfigCase{"XdgRelative", path(u8"xdg"), absolute(u8"home/ann"),
                       absolute(u8"home/ann/.config/byteshift")},
        UserConfigCase{"XdgDotRelative", path(u8"./.config"), absolute(u8"home/ann"),
                       absolute(u8"home/ann/.config/byteshift")},
        UserConfigCase{"ChineseNames", absolute(u8"用户/设置"), absolute(u8"home/张三"),
                       absolute(u8"用户/设置/byteshift")},
        UserConfigCase{"ChineseHome",
                       {},
                       absolute(u8"home/张 三"),
                       absolute(u8"home/张 三/.config/byteshift")},
        UserConfigCase{"EmptyHome", {}, {}, std::nullopt},
        UserConfigCase{"RelativeHome", {}, path(u8"ann"), std::nullopt},
        UserConfigCase{"BothRelative", path(u8"xdg"), path(u8"ann"), std::nullopt}),
    [](const ::testing::TestParamInfo<UserConfigCase>& row) { return row.param.name; });

// The unpacked program's rule, beside it, for comparison: only the program's
// folder counts.
TEST(SettingsPathTest, BesideTheProgramWhenItsFolderIsKnown) {
  EXPECT_EQ(settingsPathIn(absolute(u8"程序")), absolute(u8"程序") / path(u8"配置.ini"));
  EXPECT_TRUE(settingsPathIn({}).empty());
}

}  // namespace
}  // namespace byteshift
