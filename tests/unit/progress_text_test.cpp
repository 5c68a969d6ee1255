/*
 * Pins the exact texts shown while files are processed: byte sizes, time left, the detail line
 * that joins the two, the file counter and shortened file names. Each formatter has a table of
 * inputs and expected strings, so a change of wording, spacing or rounding fails here. Sizes are
 * cut downwards while times round up. Shortened names also get a sweep over many widths, which
 * checks general rules instead of fixed strings and measures columns with its own small counter.
 */
#include "ui/progress_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace byteshift {
namespace {

// The 64-bit one matters for the larger shifts: a 32-bit int cannot be shifted by 40. Products
// such as 4 * kGiB then stay 64-bit too.
constexpr std::uint64_t kKiB = std::uint64_t{1} << 10;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

class ByteSizeTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizeTable, CountsIn1024sWithOneDecimalCutNotRounded) {
  EXPECT_EQ(formatByteSize(GetParam().bytes), GetParam().text) << GetParam().bytes;
}

// The rows sit on both sides of a step: 102 / 1024 is 0.0996 and shows .0, while 103 / 1024 is
// 0.1006 and shows .1. Likewise 1.2 GB is 1288490188.8 bytes, so 1288490189 is the first whole
// count to reach it. For the largest 64-bit value, multiplying by ten before dividing would
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ByteSizeTable,
    ::testing::Values(SizeCase{0, "0 字节"}, SizeCase{1, "1 字节"}, SizeCase{1023, "1023 字节"},
                      SizeCase{kKiB, "1.0 KB"}, SizeCase{kKiB + kKiB / 2, "1.5 KB"},
                      SizeCase{kKiB + 102, "1.0 KB"}, SizeCase{kKiB + 103, "1.1 KB"},
                      SizeCase{kMiB - 1, "1023.9 KB"}, SizeCase{kMiB, "1.0 MB"},
                      SizeCase{5 * kMiB + kMiB / 4, "5.2 MB"}, SizeCase{700 * kMiB, "700.0 MB"},
                      SizeCase{kGiB - 1, "1023.9 MB"}, SizeCase{kGiB, "1.0 GB"},
                      SizeCase{1288490189, "1.2 GB"}, SizeCase{2899102925, "2.7 GB"},
                      SizeCase{4 * kGiB - 1, "3.9 GB"}, SizeCase{4 * kGiB, "4.0 GB"},
                      SizeCase{4 * kGiB + kGiB / 2, "4.5 GB"}, SizeCase{1000 * kGiB, "1000.0 GB"},
                      SizeCase{kTiB, "1.0 TB"}, SizeCase{3 * kTiB + kTiB / 10 + 1, "3.1 TB"},
                      SizeCase{kTiB * kKiB, "1.0 PB"}, SizeCase{kTiB * kMiB, "1.0 EB"},
                      SizeCase{std::numeric_limits<std::uint64_t>::max(), "15.9 EB"}));

struct TimeCase {
  // Signed, since an estimate below zero is accepted too and reads as one second.
  std::int64_t seconds;
  const char* text;
};

class TimeLeftTable : public ::testing::TestWithParam<TimeCase> {};

// A smaller unit that comes to zero is dropped, so a full hour reads "1 小时" with no minutes after
// it.
TEST_P(TimeLeftTable, SaysTheTwoLargestUnitsAndNeverZero) {
  EXPECT_EQ(formatTimeLeft(std::chrono::seconds{GetParam().seconds}), GetParam().text)
      << GetParam().seconds << " s";
}

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Rounding up has to carry into the larger unit: 1 h 59 min 1 s becomes 120 minutes and so 2
// hours, not 1 hour 60 minutes. The largest value leaves 55807 s after its whole days, which is 15
// h 30 min 7 s and rounds up to 16 hours; adding to the seconds before dividing would overflow
// there.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeLeftTable,
    ::testing::Values(
        // Under a second, what is left still shows.
        TimeCase{0, "1 秒"}, TimeCase{-5, "1 秒"}, TimeCase{1, "1 秒"}, TimeCase{10, "10 秒"},
        TimeCase{59, "59 秒"}, TimeCase{kMinute, "1 分钟"}, TimeCase{kMinute + 1, "1 分钟 1 秒"},
        TimeCase{2 * kMinute + 30, "2 分钟 30 秒"}, TimeCase{kHour - 1, "59 分钟 59 秒"},
        // From an hour on, seconds round up into the minutes.
        TimeCase{kHour, "1 小时"}, TimeCase{kHour + 1, "1 小时 1 分钟"},
        TimeCase{kHour + kMinute, "1 小时 1 分钟"}, TimeCase{kHour + kMinute + 1, "1 小时 2 分钟"},
        TimeCase{kHour + 59 * kMinute + 1, "2 小时"}, TimeCase{kDay - kMinute, "23 小时 59 分钟"},
        // From a day on, minutes round up into the hours.
        TimeCase{kDay - 1, "1 天"}, TimeCase{kDay, "1 天"}, TimeCase{kDay + 1, "1 天 1 小时"},
        TimeCase{kDay + kHour, "1 天 1 小时"}, TimeCase{3 * kDay + 23 * kHour + 1, "4 天"},
        TimeCase{400 * kDay + 5 * kHour, "400 天 5 小时"},
        TimeCase{std::numeric_limits<std::int64_t>::max(), "106751991167300 天 16 小时"}));

struct DetailCase {
  std::uint64_t done;
  std::uint64_t total;
  // No value leaves the time part out altogether, whereas zero seconds still prints it, as one
  // second.
  std::optional<std::chrono::seconds> left;
  const char* text;
};

class DetailLineTable : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailLineTable, SaysHowMuchIsDoneAndHowLongIsLeftWhenKnown) {
  EXPECT_EQ(progressDetailLine(GetParam().done, GetParam().total, GetParam().left),
            GetParam().text);
}

// The parts follow the same rules as the tables above: kHour + 61 is 1 h 1 min 1 s, so it reads 1
// hour 2 minutes.
INSTANTIATE_TEST_SUITE_P(
    Lines, DetailLineTable,
    ::testing::Values(DetailCase{1288490189, 2899102925, std::chrono::seconds{10},
                                 "已处理 1.2 GB / 2.7 GB，剩余约 10 秒"},
                      DetailCase{1288490189, 2899102925, std::nullopt, "已处理 1.2 GB / 2.7 GB"},
                      DetailCase{0, 0, std::nullopt, "已处理 0 字节 / 0 字节"},
                      DetailCase{512, 5 * kGiB, std::chrono::seconds{0},
                                 "已处理 512 字节 / 5.0 GB，剩余约 1 秒"},
                      DetailCase{3 * kMiB, 40 * kMiB, std::chrono::seconds{kHour + 61},
                                 "已处理 3.0 MB / 40.0 MB，剩余约 1 小时 2 分钟"}));

struct CounterCase {
  // Counts from one, so the last file of a batch has number equal to count.
  std::uint64_t number;
  std::uint64_t count;
  const char* text;
};

class FileCounterTable : public ::testing::TestWithParam<CounterCase> {};

TEST_P(FileCounterTable, CountsTheFileUnderWayOfTheBatch) {
  EXPECT_EQ(fileCounterLine(GetParam().number, GetParam().count), GetParam().text);
}

// The last row is the largest unsigned 32-bit number, which a signed 32-bit conversion would
// spoil.
INSTANTIATE_TEST_SUITE_P(
    Counts, FileCounterTable,
    ::testing::Values(CounterCase{1, 1, "第 1 / 1 个"}, CounterCase{3, 12, "第 3 / 12 个"},
                      CounterCase{12, 12, "第 12 / 12 个"},
                      CounterCase{99999, 100000, "第 99999 / 100000 个"},
                      CounterCase{4294967295, 4294967295, "第 4294967295 / 4294967295 个"}));

struct NameCase {
  const char* what;
  std::string name;
  // Measured in display columns, not bytes or characters: a CJK ideograph takes three or four
  // bytes in UTF-8 but two columns.
  std::size_t maxWidth;
  std::string shortened;

  friend void PrintTo(const NameCase& row, std::ostream* out) { *out << row.what; }
};

class ShortenedNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortenedNameTable, KeepsTheStartAndTheExtensionAndWholeCharacters) {
  EXPECT_EQ(shortenFileName(GetParam().name, GetParam().maxWidth), GetParam().shortened);
}

const std::string kCombinedE = "e\xCC\x81";                                 // e + U+0301
// Eleven bytes and three code points that count as one character two columns wide; a cut inside it
// would leave half of the joined emoji.
const std::string kCoder = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // 👩 ZWJ 💻
// Ten wide characters and twenty narrow ones: 10 * 2 + 20 = 40 columns, though 50 bytes.
const std::string k40Columns = "照片照片照片照片照片" + std::string(20, 'x');

// In these rows the ellipsis takes one column, and the end gets a third of the rest, or the
// extension's width if larger, up to half. At width 16, 15 columns remain and the end may use 5;
// ".mp4" takes 4 and the wide character before it would need 6 in all. The start then gets 11
// columns, and five wide characters fill 10.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortenedNameTable,
    ::testing::Values(
        NameCase{"fits", "照片.jpg", kFileNameWidth, "照片.jpg"},
        NameCase{"fits exactly", k40Columns, 40, k40Columns},
        NameCase{"one column over", k40Columns + "y", 40,
                 "照片照片照片照片照片xxxxxx…xxxxxxxxxxxxy"},
        NameCase{"empty", "", 0, ""},
        NameCase{"ascii", "holiday-photos-2023-summer.jpg", 20, "holiday-photo…er.jpg"},
        // A wide character that would overrun is left out, not split.
        NameCase{"cjk", "夏天的照片和视频合集.mp4", 16, "夏天的照片….mp4"},
        NameCase{"mixed", "Report报告2024年度总结final.docx", 20, "Report报告202…l.docx"},
        NameCase{"no extension", "README_FOR_THE_WHOLE_PROJECT", 10, "README…ECT"},
        NameCase{"a leading dot is no extension", ".bashrc_with_a_long_name_here", 10,
                 ".bashr…ere"},
        NameCase{"last dot starts the extension", "backup-of-everything.tar.gz", 12,
                 "backup-o….gz"},
        // The end keeps at most half the room.
        NameCase{"very long extension", "a.verylongextensionname", 13, "a.very…onname"},
        NameCase{
            "combining marks stay on their letter",
            kCombinedE + kCombinedE + kCombinedE + kCombinedE + kCombinedE + kCombinedE + ".txt", 8,
            kCombinedE + kCombinedE + kCombinedE + kCombinedE + "…txt"},
        NameCase{"4-byte emoji", "😀😀😀😀😀😀.png", 10, "😀😀….png"},
        NameCase{"emoji joined by ZWJ", kCoder + kCoder + kCoder + kCoder + ".txt", 9,
                 kCoder + kCoder + "….txt"},
        NameCase{"CJK beyond the BMP", "𠀀𠀁𠀂𠀃𠀄𠀅𠀆.doc", 11, "𠀀𠀁𠀂….doc"},
        NameCase{"invalid bytes fit", "\xFF\xFE.txt", 10, "\xFF\xFE.txt"},
        NameCase{"invalid bytes are one column each",
                 "\xFF\xFE"
                 "abc\xC3(defghijklmnop.txt",
                 12,
                 "\xFF\xFE"
                 "abc\xC3(….txt"},
        NameCase{"cut sequence at the end", "abcdefghij\xE4\xB8", 5, "abc…\xB8"},
        NameCase{"overlong and surrogate bytes", "\xC0\xAF\xED\xA0\x80xyz", 4, "\xC0\xAF…z"},
        NameCase{"no room at all", "abc", 0, ""},
        NameCase{"room for the ellipsis only", "abc", 1, "…"},
        NameCase{"room for one more", "abc", 2, "a…"},
        NameCase{"no room for a wide character", "照片", 2, "…"}));

// Columns of the names below, which hold only ASCII, CJK ideographs and "…".
std::size_t columns(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Where char is signed, a lead byte such as 0xE5 would be negative and pass for ASCII without
    // this cast.
    const auto lead = static_cast<unsigned char>(text[at]);
    const bool ascii = lead < 0x80;
    // The ellipsis is three bytes long like the ideographs here, but one column wide, so it needs
    // its own test.
    width += ascii || text.compare(at, 3, "…") == 0 ? 1U : 2U;
    at += ascii ? 1U : 3U;
  }
  return width;
}

TEST(ShortenedName, FitsEveryWidthAndKeepsTheExtensionOnceThereIsRoom) {
  const std::vector<std::string> names = {
      "holiday-photos-2023-summer-at-the-lake.jpg",
      "夏天的照片和视频合集第二部分最终版本.jpg",
      "Report报告2024年度总结final版本.jpg",
  };
  const std::string ellipsis = "…";
  for (const std::string& name : names) {
    // Runs one column past the full width, so that names left whole are covered as well as
    // shortened ones.
    for (std::size_t width = 0; width <= columns(name) + 1; ++width) {
      SCOPED_TRACE(name + " at " + std::to_string(width));
      const std::string shortened = shortenFileName(name, width);
      EXPECT_LE(columns(shortened), width);
      if (columns(name) <= width) {
        EXPECT_EQ(shortened, name);
        continue;
      }
      // With no columns there is no room even for the ellipsis that the checks below look for.
      if (width == 0) {
        EXPECT_EQ(shortened, "");
        continue;
      }
      const std::size_t cut = shortened.find(ellipsis);
      // Must stop the test here: with npos, cut + ellipsis.size() would wrap round to 2 and yield
      // a meaningless tail.
      ASSERT_NE(cut, std::string::npos);
      const std::string head = shortened.substr(0, cut);
      const std::string tail = shortened.substr(cut + ellipsis.size());
      // Head and tail must be an unchanged prefix and suffix of the name, byte for byte.
      EXPECT_EQ(name.compare(0, head.size(), head), 0);
      EXPECT_EQ(name.compare(name.size() - tail.size(), tail.size(), tail), 0);
      // Nothing but a wide character that would overrun is left unused.
      EXPECT_GE(columns(shortened) + 1, width);
      // At 10 columns, 9 remain beside the ellipsis; half of that, 4, holds ".jpg", and the 5 left
      // over fit at least one character, even a wide one.
      if (width >= 2 * 4 + 2) {
        EXPECT_TRUE(tail.ends_with(".jpg"));
        EXPECT_FALSE(head.empty());
      }
    }
  }
}

}  // namespace
}  // namespace byteshift
