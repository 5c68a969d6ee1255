#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ini_cases.h"
#include "settings/ini_document.h"

namespace byteshift {
namespace {

using testing::IniWriteCase;
using testing::kIniWriteCases;

bool startsWithByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

class IniWriteTable : public ::testing::TestWithParam<IniWriteCase> {};

TEST_P(IniWriteTable, ChangesOnlyWhatItMust) {
  const IniWriteCase& row = GetParam();
  const std::optional<std::string> updated =
      ini::IniDocument(row.before).withValue(row.section, row.key, row.value);
  if (row.fileExists && row.after == row.before) {
    EXPECT_FALSE(updated.has_value()) << "rewrote a file that needed no change";
  } else {
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(*updated, row.after);
  }
}

TEST_P(IniWriteTable, ReaderFindsTheWrittenValue) {
  const IniWriteCase& row = GetParam();
  // A file of another encoding is left alone and still holds no value.
  const std::string_view expected = startsWithByteOrderMark(row.before) ? "" : row.value;
  EXPECT_EQ(ini::IniDocument(row.after).value(row.section, row.key), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTable, ::testing::ValuesIn(kIniWriteCases),
                         [](const ::testing::TestParamInfo<IniWriteCase>& row) {
                           return row.param.name;
                         });

TEST(IniWrite, NamesOfOnlyControlsWriteNothing) {
  const ini::IniDocument empty("");
  EXPECT_FALSE(empty.withValue(" \x01", "k", "v").has_value());
  EXPECT_FALSE(empty.withValue("s", "\t", "v").has_value());
}

TEST(IniWrite, LeadingControlsOfNamesAreNotWritten) {
  const ini::IniDocument empty("");
  EXPECT_EQ(empty.withValue("\x01 s", "\tk", "v"), std::optional<std::string>("[s]\r\nk=v\r\n"));
}

}  // namespace
}  // namespace byteshift
