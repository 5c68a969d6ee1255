/*
 * Pins passwordShift to the number of bytes a UTF-8 password takes up in code page 936, first row
 * by row and then by comparing pairs of passwords. A character the code page lacks counts as a
 * single question mark, and malformed UTF-8 counts one per byte.
 */
#include "transform/password_shift.h"

#include <gtest/gtest.h>

#include <string>

namespace byteshift {
namespace {

struct PasswordCase {
  const char* name;
  // May be malformed on purpose: "a\xe5\xaf" is one letter and two bytes of an unfinished
  // character, so 1 + 2 = 3.
  std::string utf8;
  std::uint64_t expected;
};

class PasswordShiftTable : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordShiftTable, CountsCodePage936Bytes) {
  EXPECT_EQ(passwordShift(GetParam().utf8), GetParam().expected);
}

// The same rows run on every platform: a file encrypted on one must decrypt
// on the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordShiftTable,
    ::testing::Values(PasswordCase{"Empty", "", 0}, PasswordCase{"ThreeAscii", "abc", 3},
                      PasswordCase{"TwoChinese", "密码", 4}, PasswordCase{"EuroIsOneByte", "€", 1},
                      PasswordCase{"EmojiBecomesOneQuestionMark", "😀", 1},
                      PasswordCase{"Mix", "a密€😀1", 1 + 2 + 1 + 1 + 1},
                      PasswordCase{"FullWidthPunctuation", "，。", 4},
                      PasswordCase{"LatinWithAccentInGbk", "é", 2},
                      PasswordCase{"HangulNotInGbk", "한", 1},
                      PasswordCase{"FirstUserDefinedCharacter", "\uE000", 2},
                      PasswordCase{"LastUserDefinedCharacter", "\uE864", 2},
                      PasswordCase{"PastTheUserDefinedArea", "\uE865", 1},
                      PasswordCase{"InvalidUtf8BytesCountOne", "\xff\xfe", 2},
                      PasswordCase{"TruncatedSequenceCountsPerByte", "a\xe5\xaf", 3}),
    [](const ::testing::TestParamInfo<PasswordCase>& row) { return row.param.name; });

// Different characters give the same shift once their byte lengths match: two Chinese characters
// at two bytes each make 4, like "abcd".
TEST(PasswordShift, SameByteLengthPasswordsAreInterchangeable) {
  EXPECT_EQ(passwordShift("中文"), passwordShift("abcd"));
  EXPECT_EQ(passwordShift("xyz"), passwordShift("abc"));
}

}  // namespace
}  // namespace byteshift
