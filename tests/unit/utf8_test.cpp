#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "text/utf16.h"

namespace byteshift::text {
namespace {

// What one lenient step reads: a code point and its bytes, or a lone byte.
struct Step {
  std::optional<char32_t> codePoint;
  std::size_t length;

  bool operator==(const Step&) const = default;
  friend void PrintTo(const Step& step, std::ostream* out) {
    *out << (step.codePoint ? "U+" + std::to_string(*step.codePoint) : "invalid") << "/"
         << step.length;
  }
};

constexpr Step kInvalidByte{std::nullopt, 1};

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::vector<Step> steps;
  // The lenient UTF-16 form; the strict form is the same when every step has
  // a code point, and nothing otherwise.
  std::u16string utf16;
};

std::vector<Step> stepsThrough(std::string_view text) {
  std::vector<Step> steps;
  while (!text.empty()) {
    const Utf8Step step = nextUtf8Step(text);
    steps.push_back({step.codePoint, step.length});
    text.remove_prefix(step.length);
  }
  return steps;
}

bool allValid(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!step.codePoint) {
      return false;
    }
  }
  return true;
}

template <typename Wide>
Wide widened(const std::u16string& units) {
  return Wide(units.begin(), units.end());
}

template <typename Wide>
void expectUtf16Forms(const Utf8Case& row) {
  const Wide lenient = widened<Wide>(row.utf16);
  EXPECT_EQ(utf16FromUtf8Lenient<Wide>(row.utf8), lenient);
  if (allValid(row.steps)) {
    EXPECT_EQ(utf16FromUtf8<Wide>(row.utf8), lenient);
    EXPECT_EQ(utf8FromUtf16(lenient), row.utf8);
    EXPECT_EQ(utf8FromUtf16Lenient(lenient), row.utf8);
  } else {
    EXPECT_EQ(utf16FromUtf8<Wide>(row.utf8), std::nullopt);
  }
}

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, DecodesStrictlyAndLeniently) {
  const Utf8Case& row = GetParam();
  EXPECT_EQ(stepsThrough(row.utf8), row.steps);
  const std::optional<DecodedUtf8> first = decodeUtf8(row.utf8);
  if (row.steps.empty() || !row.steps[0].codePoint) {
    EXPECT_FALSE(first.has_value());
  } else {
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->codePoint, row.steps[0].codePoint);
    EXPECT_EQ(first->length, row.steps[0].length);
  }
}

TEST_P(Utf8Table, ConvertsToUtf16StrictlyAndLeniently) {
  expectUtf16Forms<std::u16string>(GetParam());
#ifdef _WIN32
  // The form the W functions take, with wchar_t's 16-bit units.
  expectUtf16Forms<std::wstring>(GetParam());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Table,
    ::testing::Values(
        // Both ends of each length, and both sides of the surrogates.
        Utf8Case{"Empty", "", {}, u""}, Utf8Case{"Ascii", "ab", {{U'a', 1}, {U'b', 1}}, u"ab"},
        Utf8Case{"EmbeddedNul",
                 std::string("a\0b", 3),
                 {{U'a', 1}, {0, 1}, {U'b', 1}},
                 std::u16string(u"a\0b", 3)},
        Utf8Case{"LastOneByte", "\x7f", {{0x7F, 1}}, u"\x7f"},
        Utf8Case{"FirstTwoBytes", "\xc2\x80", {{0x80, 2}}, u"\u0080"},
        Utf8Case{"TwoBytes", "café", {{U'c', 1}, {U'a', 1}, {U'f', 1}, {0xE9, 2}}, u"café"},
        Utf8Case{"LastTwoBytes", "\xdf\xbf", {{0x7FF, 2}}, u"\u07ff"},
        Utf8Case{"FirstThreeBytes", "\xe0\xa0\x80", {{0x800, 3}}, u"\u0800"},
        Utf8Case{"Chinese", "密码", {{0x5BC6, 3}, {0x7801, 3}}, u"密码"},
        Utf8Case{"LastBeforeSurrogates", "\xed\x9f\xbf", {{0xD7FF, 3}}, u"\ud7ff"},
        Utf8Case{"FirstAfterSurrogates", "\xee\x80\x80", {{0xE000, 3}}, u"\ue000"},
        Utf8Case{"LastThreeBytes", "\xef\xbf\xbf", {{0xFFFF, 3}}, u"\uffff"},
        Utf8Case{"ReplacementCharacterItself", "\xef\xbf\xbd", {{0xFFFD, 3}}, u"\ufffd"},
        Utf8Case{"FirstFourBytes", "\xf0\x90\x80\x80", {{0x10000, 4}}, u"\U00010000"},
        Utf8Case{"EmojiIsASurrogatePair",
                 "测试😀",
                 {{0x6D4B, 3}, {0x8BD5, 3}, {0x1F600, 4}},
                 u"测试\xd83d\xde00"},
        Utf8Case{"LastCodePoint", "\xf4\x8f\xbf\xbf", {{0x10FFFF, 4}}, u"\U0010ffff"},
        // Broken: each byte that starts no character is one step and one U+FFFD.
        Utf8Case{"LoneContinuation", "a\x80", {{U'a', 1}, kInvalidByte}, u"a\ufffd"},
        Utf8Case{"InvalidLeads", "\xff\xfe", {kInvalidByte, kInvalidByte}, u"\ufffd\ufffd"},
        Utf8Case{"FiveByteForm",
                 "\xf8\x90\x80\x80\x80",
                 {kInvalidByte, kInvalidByte, kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        Utf8Case{"CutShort", "\xe9\x85", {kInvalidByte, kInvalidByte}, u"\ufffd\ufffd"},
        Utf8Case{"CutShortAtTheEnd",
                 "ab\xf0\x9f\x98",
                 {{U'a', 1}, {U'b', 1}, kInvalidByte, kInvalidByte, kInvalidByte},
                 u"ab\ufffd\ufffd\ufffd"},
        Utf8Case{"LeadThenAscii",
                 "\xe9"
                 "a",
                 {kInvalidByte, {U'a', 1}},
                 u"\ufffda"},
        Utf8Case{"ValidAfterInvalid", "\xff密", {kInvalidByte, {0x5BC6, 3}}, u"\ufffd密"},
        Utf8Case{"OverlongNul", "\xc0\x80", {kInvalidByte, kInvalidByte}, u"\ufffd\ufffd"},
        Utf8Case{"OverlongSlash", "\xc1\xbf", {kInvalidByte, kInvalidByte}, u"\ufffd\ufffd"},
        Utf8Case{"OverlongThreeBytes",
                 "\xe0\x9f\xbf",
                 {kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd"},
        Utf8Case{"OverlongFourBytes",
                 "\xf0\x8f\xbf\xbf",
                 {kInvalidByte, kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd\ufffd"},
        Utf8Case{"FirstSurrogate",
                 "\xed\xa0\x80",
                 {kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd"},
        Utf8Case{"LastSurrogate",
                 "\xed\xbf\xbf",
                 {kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd"},
        Utf8Case{"PastTheLastCodePoint",
                 "\xf4\x90\x80\x80",
                 {kInvalidByte, kInvalidByte, kInvalidByte, kInvalidByte},
                 u"\ufffd\ufffd\ufffd\ufffd"}),
    [](const ::testing::TestParamInfo<Utf8Case>& row) { return row.param.name; });

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  // The lenient UTF-8 form; the strict one is the same, or nothing.
  std::string utf8;
  bool valid;
};

template <typename Wide>
void expectUtf8Forms(const Utf16Case& row) {
  const Wide units = widened<Wide>(row.utf16);
  EXPECT_EQ(utf8FromUtf16Lenient(units), row.utf8);
  EXPECT_EQ(utf8FromUtf16(units), row.valid ? std::optional(row.utf8) : std::nullopt);
}

class Utf16Table : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Table, ConvertsToUtf8StrictlyAndLeniently) {
  expectUtf8Forms<std::u16string>(GetParam());
#ifdef _WIN32
  expectUtf8Forms<std::wstring>(GetParam());
#endif
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Units, Utf16Table,
    ::testing::Values(
        Utf16Case{"Empty", u"", "", true}, Utf16Case{"Ascii", u"target.bin", "target.bin", true},
        Utf16Case{"Chinese", u"配置.ini", "配置.ini", true},
        Utf16Case{"SurrogatePair", u"测试😀.txt", "测试😀.txt", true},
        Utf16Case{"LastCodePoint", u"\U0010ffff", "\xf4\x8f\xbf\xbf", true},
        // Each lone surrogate has no UTF-8 form: one U+FFFD, or nothing at all.
        Utf16Case{"LoneHighSurrogate", std::u16string{char16_t{0xD800}}, kReplacement, false},
        Utf16Case{"HighSurrogateAtTheEnd", u"a" + std::u16string{char16_t{0xDBFF}},
                  "a" + kReplacement, false},
        Utf16Case{"LoneLowSurrogate", std::u16string{char16_t{0xDC00}} + u"a", kReplacement + "a",
                  false},
        Utf16Case{"SwappedPair", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
                  kReplacement + kReplacement, false},
        Utf16Case{"HighBeforeAPair",
                  std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},
                  kReplacement + "😀", false}),
    [](const ::testing::TestParamInfo<Utf16Case>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift::text
