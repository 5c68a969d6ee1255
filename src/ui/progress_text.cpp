#include "ui/progress_text.h"

#include <array>
#include <vector>

#include "text/utf8.h"

namespace byteshift {

namespace {

std::string withTenths(std::uint64_t bytes, int shift) {
  const std::uint64_t unit = std::uint64_t{1} << shift;
  // The remainder is under 2^60, so ten times it still fits.
  const std::uint64_t tenths = (bytes & (unit - 1)) * 10 / unit;
  return std::to_string(bytes >> shift) + "." + std::to_string(tenths);
}

// Whole units of unitSeconds in seconds, any part of one counting as one.
std::int64_t unitsRoundedUp(std::int64_t seconds, std::int64_t unitSeconds) {
  return seconds / unitSeconds + (seconds % unitSeconds != 0 ? 1 : 0);
}

std::string twoUnits(std::int64_t big, const char* bigName, std::int64_t small,
                     const char* smallName) {
  std::string text = std::to_string(big) + " " + bigName;
  if (small != 0) {
    text += " " + std::to_string(small) + " " + smallName;
  }
  return text;
}

// One character as it is drawn: a code point with the marks that join it, or
// one byte that is no valid UTF-8.
struct Glyph {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t width = 0;
};

struct Range {
  char32_t first;
  char32_t last;
};

template <std::size_t N>
bool inRanges(char32_t c, const std::array<Range, N>& ranges) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) {
      return true;
    }
  }
  return false;
}

// Marks drawn on the character before them, and the joiners and selectors
// that change it rather than stand alone.
constexpr std::array<Range, 9> kZeroWidth{{{0x0300, 0x036F},
                                           {0x1AB0, 0x1AFF},
                                           {0x1DC0, 0x1DFF},
                                           {0x200B, 0x200D},
                                           {0x20D0, 0x20FF},
                                           {0x3099, 0x309A},
                                           {0xFE00, 0xFE0F},
                                           {0xFE20, 0xFE2F},
                                           {0xE0100, 0xE01EF}}};

// East Asian wide and full-width blocks, and the emoji drawn as wide.
constexpr std::array<Range, 15> kDoubleWidth{{{0x1100, 0x115F},
                                              {0x2E80, 0x303E},
                                              {0x3041, 0x3098},
                                              {0x309B, 0x33FF},
                                              {0x3400, 0x4DBF},
                                              {0x4E00, 0x9FFF},
                                              {0xA000, 0xA4CF},
                                              {0xAC00, 0xD7A3},
                                              {0xF900, 0xFAFF},
                                              {0xFE30, 0xFE4F},
                                              {0xFF00, 0xFF60},
                                              {0xFFE0, 0xFFE6},
                                              {0x1F300, 0x1F64F},
                                              {0x1F900, 0x1F9FF},
                                              {0x20000, 0x3FFFD}}};

std::size_t columnsOf(char32_t c) {
  if (inRanges(c, kZeroWidth)) {
    return 0;
  }
  return inRanges(c, kDoubleWidth) ? 2 : 1;
}

std::vector<Glyph> glyphsOf(std::string_view name) {
  std::vector<Glyph> glyphs;
  bool joinNext = false;
  for (std::size_t at = 0; at < name.size();) {
    const text::Utf8Step step = text::nextUtf8Step(name.substr(at));
    const std::size_t width = step.codePoint ? columnsOf(*step.codePoint) : 1;
    const bool joins = step.codePoint && (width == 0 || joinNext);
    if (joins && !glyphs.empty()) {
      glyphs.back().end = at + step.length;
    } else {
      glyphs.push_back({at, at + step.length, width});
    }
    joinNext = step.codePoint == char32_t{0x200D};
    at += step.length;
  }
  return glyphs;
}

// The columns of the extension with its dot; none for a name whose only dot
// starts it.
std::size_t extensionWidth(std::string_view name, const std::vector<Glyph>& glyphs) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return 0;
  }
  std::size_t width = 0;
  for (const Glyph& glyph : glyphs) {
    if (glyph.begin >= dot) {
      width += glyph.width;
    }
  }
  return width;
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr std::size_t kEllipsisWidth = 1;

}  // namespace

std::string formatByteSize(std::uint64_t bytes) {
  static constexpr std::array<const char*, 6> kUnits{"KB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1024) {
    return std::to_string(bytes) + " 字节";
  }
  std::size_t unit = 0;
  while (unit + 1 < kUnits.size() && (bytes >> (10 * (unit + 2))) != 0) {
    ++unit;
  }
  return withTenths(bytes, static_cast<int>(10 * (unit + 1))) + " " + kUnits[unit];
}

std::string formatTimeLeft(std::chrono::seconds left) {
  constexpr std::int64_t kMinute = 60;
  constexpr std::int64_t kHour = 60 * kMinute;
  constexpr std::int64_t kDay = 24 * kHour;
  const std::int64_t seconds = left.count() < 1 ? 1 : left.count();
  if (seconds < kMinute) {
    return std::to_string(seconds) + " 秒";
  }
  if (seconds < kHour) {
    return twoUnits(seconds / kMinute, "分钟", seconds % kMinute, "秒");
  }
  const std::int64_t minutes = unitsRoundedUp(seconds, kMinute);
  if (minutes < kDay / kMinute) {
    return twoUnits(minutes / 60, "小时", minutes % 60, "分钟");
  }
  const std::int64_t hours = unitsRoundedUp(seconds, kHour);
  return twoUnits(hours / 24, "天", hours % 24, "小时");
}

std::string progressDetailLine(std::uint64_t done, std::uint64_t total,
                               std::optional<std::chrono::seconds> left) {
  std::string line = "已处理 " + formatByteSize(done) + " / " + formatByteSize(total);
  if (left) {
    line += "，剩余约 " + formatTimeLeft(*left);
  }
  return line;
}

std::string fileCounterLine(std::uint64_t number, std::uint64_t count) {
  return "第 " + std::to_string(number) + " / " + std::to_string(count) + " 个";
}

std::string shortenFileName(std::string_view name, std::size_t maxWidth) {
  const std::vector<Glyph> glyphs = glyphsOf(name);
  std::size_t width = 0;
  for (const Glyph& glyph : glyphs) {
    width += glyph.width;
  }
  if (width <= maxWidth) {
    return std::string(name);
  }
  if (maxWidth < kEllipsisWidth) {
    return {};
  }
  // The end keeps the extension, but between a third and half of the room,
  // so that a long extension does not crowd out the start.
  const std::size_t room = maxWidth - kEllipsisWidth;
  const std::size_t ext = extensionWidth(name, glyphs);
  const std::size_t tailRoom = ext < room / 3 ? room / 3 : (ext > room / 2 ? room / 2 : ext);

  std::size_t tailStart = glyphs.size();
  std::size_t tailWidth = 0;
  while (tailStart > 0 && tailWidth + glyphs[tailStart - 1].width <= tailRoom) {
    tailWidth += glyphs[--tailStart].width;
  }
  std::size_t headEnd = 0;
  std::size_t headWidth = 0;
  while (headEnd < tailStart && headWidth + glyphs[headEnd].width <= room - tailWidth) {
    headWidth += glyphs[headEnd++].width;
  }

  std::string shortened(name.substr(0, headEnd == 0 ? 0 : glyphs[headEnd - 1].end));
  shortened += kEllipsis;
  if (tailStart < glyphs.size()) {
    shortened += name.substr(glyphs[tailStart].begin);
  }
  return shortened;
}

}  // namespace byteshift
