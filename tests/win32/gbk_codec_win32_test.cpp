#include "transform/gbk_codec.h"

#include <gtest/gtest.h>

namespace byteshift {
namespace {

struct CodePointCase {
  const char* name;
  char32_t codePoint;
  std::size_t expected;
};

class GbkEncodedLengthWin32 : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(GbkEncodedLengthWin32, MatchesCodePage936) {
  EXPECT_EQ(gbkEncodedLength(GetParam().codePoint), GetParam().expected);
}

// What only the Windows converter decides: UTF-16 surrogate pairs, values
// that are no character at all, and what code page 936 maps without a best
// fit. The portable rows run in the shared unit tests.
INSTANTIATE_TEST_SUITE_P(Cases, GbkEncodedLengthWin32,
                         ::testing::Values(CodePointCase{"Ascii", U'A', 1},
                                           CodePointCase{"Chinese", U'密', 2},
                                           CodePointCase{"EuroIsOneByte", U'€', 1},
                                           CodePointCase{"EmojiAsSurrogatePairIsLacking", U'😀', 0},
                                           CodePointCase{"ExtensionBHanIsLacking", 0x20000, 0},
                                           CodePointCase{"LoneSurrogateIsLacking", 0xd800, 0},
                                           CodePointCase{"BeyondUnicodeIsLacking", 0x110000, 0},
                                           CodePointCase{"YenSignGetsNoFullWidthBestFit", U'¥', 0},
                                           CodePointCase{"C1ControlIsLacking", 0x0080, 0}),
                         [](const ::testing::TestParamInfo<CodePointCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace byteshift
