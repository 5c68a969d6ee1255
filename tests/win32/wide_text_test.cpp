#include "ui/win32/wide_text.h"

#include <gtest/gtest.h>

namespace byteshift::win32 {
namespace {

struct TextCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

class WideTextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(WideTextRoundTrip, ConvertsBothWays) {
  EXPECT_EQ(toWide(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(toUtf8(GetParam().wide), GetParam().utf8);
  const SecretWide secret(GetParam().wide.begin(), GetParam().wide.end());
  EXPECT_EQ(toSecretUtf8(secret).view(), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideTextRoundTrip,
    ::testing::Values(TextCase{"Empty", "", L""}, TextCase{"Ascii", "abc", L"abc"},
                      TextCase{"Chinese", "加密成功！", L"加密成功！"},
                      TextCase{"EmojiIsASurrogatePair", "测试😀", L"测试\xd83d\xde00"},
                      TextCase{"LineBreakKept", "a\r\nb", L"a\r\nb"},
                      TextCase{"EmbeddedNulKept", std::string("a\0b", 3),
                               std::wstring(L"a\0b", 3)}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return row.param.name; });

TEST(WideText, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(toWide("a\xff"
                   "b"),
            L"a\xfffd"
            L"b");
}

// A password with a lone surrogate in it still has a length: one U+FFFD,
// which code page 936 lacks, so one byte, as the system's own converter has it.
TEST(WideText, LoneSurrogateBecomesReplacementCharacter) {
  const std::wstring wide{L'a', wchar_t(0xd800), L'b'};
  EXPECT_EQ(toUtf8(wide),
            "a\xef\xbf\xbd"
            "b");
  const SecretWide secret(wide.begin(), wide.end());
  EXPECT_EQ(toSecretUtf8(secret).view(),
            "a\xef\xbf\xbd"
            "b");
}

}  // namespace
}  // namespace byteshift::win32
