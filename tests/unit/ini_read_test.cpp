#include <gtest/gtest.h>

#include "ini_cases.h"
#include "settings/ini_document.h"

namespace byteshift {
namespace {

using testing::IniReadCase;
using testing::kIniReadCases;

class IniReadTable : public ::testing::TestWithParam<IniReadCase> {};

TEST_P(IniReadTable, GivesWhatTheProfileReaderGives) {
  const IniReadCase& row = GetParam();
  EXPECT_EQ(ini::IniDocument(row.fileBytes).value(row.section, row.key), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTable, ::testing::ValuesIn(kIniReadCases),
                         [](const ::testing::TestParamInfo<IniReadCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift
