#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ini_cases.h"
#include "memory_files.h"
#include "settings/gbk_texts.h"

namespace byteshift {
namespace {

using testing::IniReadCase;
using testing::IniWriteCase;
using testing::MemoryFiles;

const std::filesystem::path kSettings = std::filesystem::path(u8"/prog/配置.ini");

std::string bytesText(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Bytes fileOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes settingsFile(std::string_view value) {
  std::string text = "[" + std::string(kGbkNoticeSection) + "]\r\n";
  text += std::string(kGbkNoticeKey) + "=" + std::string(value) + "\r\n";
  return fileOf(text);
}

TEST(GbkTexts, AreTheCodePage936Bytes) {
  EXPECT_EQ(kGbkNoticeSection, bytesText({0xBF, 0xAA, 0xC6, 0xF4}));  // 开启
  EXPECT_EQ(kGbkNoticeKey, bytesText({0xCA, 0xC7, 0xB7, 0xF1, 0xB5, 0xAF, 0xB3, 0xF6, 0xD0, 0xC5,
                                      0xCF, 0xA2, 0xBF, 0xF2}));  // 是否弹出信息框
  EXPECT_EQ(kGbkYes, bytesText({0xCA, 0xC7}));                    // 是
  EXPECT_EQ(kGbkNo, bytesText({0xB7, 0xF1}));                     // 否
}

// The rows about the program's own section and key, run through the files.
template <typename Case, std::size_t Count>
std::vector<Case> noticeKeyRows(const Case (&rows)[Count]) {
  std::vector<Case> found;
  for (const Case& row : rows) {
    if (row.section == kGbkNoticeSection && row.key == kGbkNoticeKey) {
      found.push_back(row);
    }
  }
  return found;
}

class SettingsFileRead : public ::testing::TestWithParam<IniReadCase> {};

TEST_P(SettingsFileRead, ReadsTheFileBesideTheProgram) {
  const IniReadCase& row = GetParam();
  MemoryFiles files;
  if (row.fileExists) {
    files.files[kSettings] = fileOf(row.fileBytes);
  }
  EXPECT_EQ(readStartupNoticeSetting(files, kSettings), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileRead,
                         ::testing::ValuesIn(noticeKeyRows(testing::kIniReadCases)),
                         [](const ::testing::TestParamInfo<IniReadCase>& row) {
                           return row.param.name;
                         });

class SettingsFileWrite : public ::testing::TestWithParam<IniWriteCase> {};

TEST_P(SettingsFileWrite, WritesOnlyAChangedFile) {
  const IniWriteCase& row = GetParam();
  MemoryFiles files;
  if (row.fileExists) {
    files.files[kSettings] = fileOf(row.before);
  }
  writeStartupNoticeSetting(files, kSettings, row.value);
  const bool unchanged = row.fileExists && row.after == row.before;
  EXPECT_EQ(files.writes, unchanged ? 0 : 1);
  ASSERT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[kSettings], fileOf(row.after));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileWrite,
                         ::testing::ValuesIn(noticeKeyRows(testing::kIniWriteCases)),
                         [](const ::testing::TestParamInfo<IniWriteCase>& row) {
                           return row.param.name;
                         });

TEST(ReadStartupNoticeSetting, FailedReadGivesEmptyText) {
  MemoryFiles files;
  files.files[kSettings] = settingsFile(kGbkYes);
  files.unreadable.insert(kSettings);
  EXPECT_EQ(readStartupNoticeSetting(files, kSettings), "");
}

TEST(ReadStartupNoticeSetting, LeadingControlsOfPathSkipped) {
  MemoryFiles files;
  files.files[kSettings] = settingsFile(kGbkYes);
  const std::filesystem::path padded =
      std::filesystem::path(" \t\x01").native() + kSettings.native();
  EXPECT_EQ(readStartupNoticeSetting(files, padded), kGbkYes);
}

TEST(ReadStartupNoticeSetting, PathOfOnlyControlsReadsNothing) {
  MemoryFiles files;
  files.files[" \t"] = settingsFile(kGbkYes);
  EXPECT_EQ(readStartupNoticeSetting(files, " \t"), "");
  EXPECT_EQ(readStartupNoticeSetting(files, {}), "");
}

TEST(WriteStartupNoticeSetting, FileThatCannotBeReadIsNotReplaced) {
  MemoryFiles files;
  files.files[kSettings] = settingsFile(kGbkYes);
  files.unreadable.insert(kSettings);
  writeStartupNoticeSetting(files, kSettings, kGbkNo);
  EXPECT_EQ(files.writes, 0);
  EXPECT_EQ(files.files[kSettings], settingsFile(kGbkYes));
}

TEST(WriteStartupNoticeSetting, RefusedWriteLeavesFileAsItWas) {
  MemoryFiles files;
  files.files[kSettings] = settingsFile(kGbkYes);
  files.unwritable.insert(kSettings);
  writeStartupNoticeSetting(files, kSettings, kGbkNo);
  EXPECT_EQ(files.writes, 1);
  EXPECT_EQ(files.files[kSettings], settingsFile(kGbkYes));
  EXPECT_EQ(readStartupNoticeSetting(files, kSettings), kGbkYes);
}

TEST(WriteStartupNoticeSetting, RefusedWriteCreatesNoFile) {
  MemoryFiles files;
  files.unwritable.insert(kSettings);
  writeStartupNoticeSetting(files, kSettings, kGbkNo);
  EXPECT_TRUE(files.files.empty());
}

TEST(WriteStartupNoticeSetting, UnknownFolderWritesNothing) {
  MemoryFiles files;
  writeStartupNoticeSetting(files, {}, kGbkNo);
  EXPECT_EQ(files.writes, 0);
  EXPECT_TRUE(files.files.empty());
}

struct EnabledCase {
  const char* name;
  std::string_view setting;
  bool enabled;
};

class StartupNoticeEnabled : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(StartupNoticeEnabled, OnlyGbkYesTurnsTheNoticeOn) {
  EXPECT_EQ(startupNoticeEnabled(GetParam().setting), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupNoticeEnabled,
    ::testing::Values(EnabledCase{"GbkYes", kGbkYes, true}, EnabledCase{"GbkNo", kGbkNo, false},
                      EnabledCase{"Empty", "", false}, EnabledCase{"LatinYes", "Yes", false},
                      EnabledCase{"Digit", "1", false},
                      EnabledCase{"Utf8Yes", "\xE6\x98\xAF", false},  // 是 in UTF-8
                      EnabledCase{"YesTwice", "\xCA\xC7\xCA\xC7", false},
                      EnabledCase{"YesWithLeadingBlank", " \xCA\xC7", false}),
    [](const ::testing::TestParamInfo<EnabledCase>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift
