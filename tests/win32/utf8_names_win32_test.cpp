#include "files/win32/utf8_names_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace byteshift::win32 {
namespace {

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct NameCase {
  const char* name;
  std::wstring wide;
  std::string utf8;
};

class ValidName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidName, CrossesBothWaysUnchanged) {
  EXPECT_EQ(utf8FromWide(GetParam().wide), GetParam().utf8);
  EXPECT_EQ(wideFromUtf8(GetParam().utf8), GetParam().wide);
}

// One of each UTF-8 length, and both ends of the surrogate range.
INSTANTIATE_TEST_SUITE_P(
    Names, ValidName,
    ::testing::Values(NameCase{"Empty", L"", ""}, NameCase{"Ascii", L"target.bin", "target.bin"},
                      NameCase{"TwoBytes", L"caf\u00e9", utf8(u8"café")},
                      NameCase{"Chinese", L"配置.ini", utf8(u8"配置.ini")},
                      NameCase{"LastBeforeSurrogates", L"\ud7ff", "\xed\x9f\xbf"},
                      NameCase{"FirstAfterSurrogates", L"\ue000", "\xee\x80\x80"},
                      NameCase{"SurrogatePair", L"测试😀.txt", utf8(u8"测试😀.txt")},
                      NameCase{"LastCodePoint", L"\U0010ffff", "\xf4\x8f\xbf\xbf"}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return row.param.name; });

struct BrokenWideCase {
  const char* name;
  std::wstring wide;
};

class BrokenWideName : public ::testing::TestWithParam<BrokenWideCase> {};

TEST_P(BrokenWideName, HasNoUtf8Form) { EXPECT_EQ(utf8FromWide(GetParam().wide), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(
    Names, BrokenWideName,
    ::testing::Values(
        BrokenWideCase{"LoneHighSurrogate", std::wstring(1, wchar_t(0xd800))},
        BrokenWideCase{"HighSurrogateAtTheEnd", L"a" + std::wstring(1, wchar_t(0xdbff))},
        BrokenWideCase{"LoneLowSurrogate", std::wstring(1, wchar_t(0xdc00)) + L"a"},
        BrokenWideCase{"SwappedPair", std::wstring{wchar_t(0xde00), wchar_t(0xd83d)}}),
    [](const ::testing::TestParamInfo<BrokenWideCase>& row) { return row.param.name; });

struct BrokenUtf8Case {
  const char* name;
  std::string utf8;
};

class BrokenUtf8Name : public ::testing::TestWithParam<BrokenUtf8Case> {};

TEST_P(BrokenUtf8Name, HasNoWideForm) { EXPECT_EQ(wideFromUtf8(GetParam().utf8), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(
    Names, BrokenUtf8Name,
    ::testing::Values(BrokenUtf8Case{"LoneContinuation", "a\x80"},
                      BrokenUtf8Case{"InvalidLead", "\xff"}, BrokenUtf8Case{"CutShort", "\xe9\x85"},
                      BrokenUtf8Case{"LeadThenAscii",
                                     "\xe9"
                                     "a"},
                      BrokenUtf8Case{"OverlongSlash", "\xc0\xaf"},
                      BrokenUtf8Case{"OverlongThreeBytes", "\xe0\x80\xaf"},
                      BrokenUtf8Case{"Surrogate", "\xed\xa0\x80"},
                      BrokenUtf8Case{"PastTheLastCodePoint", "\xf4\x90\x80\x80"}),
    [](const ::testing::TestParamInfo<BrokenUtf8Case>& row) { return row.param.name; });

}  // namespace
}  // namespace byteshift::win32
