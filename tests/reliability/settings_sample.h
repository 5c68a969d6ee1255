#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/gbk_texts.h"

namespace byteshift::testing {

// A settings file as another program might have grown it: many sections of
// GBK and ASCII lines, comments, blank lines and mixed line endings, with the
// notice section somewhere in the middle. Only the notice value differs
// between two samples of the same size.
inline std::string sampleSettings(std::size_t approximateSize, std::string_view noticeValue) {
  constexpr std::string_view kGbkSection = "\xC9\xE8\xD6\xC3";               // 设置
  constexpr std::string_view kGbkText = "\xCE\xC4\xBC\xFE\xC2\xB7\xBE\xB6";  // 文件路径
  std::string bytes = "; \xC5\xE4\xD6\xC3\r\n";                              // 配置
  bool noticeWritten = false;
  for (std::size_t section = 0; bytes.size() < approximateSize || !noticeWritten; ++section) {
    if (!noticeWritten && bytes.size() >= approximateSize / 2) {
      bytes += "[";
      bytes += kGbkNoticeSection;
      bytes += "]\r\n";
      bytes += kGbkNoticeKey;
      bytes += "=";
      bytes += noticeValue;
      bytes += "\r\n";
      noticeWritten = true;
    }
    const char* ending = section % 3 == 0 ? "\n" : "\r\n";
    bytes += "[";
    bytes += kGbkSection;
    bytes += std::to_string(section) + "]" + ending;
    for (int key = 0; key < 8; ++key) {
      bytes += "key" + std::to_string(key) + " = ";
      bytes += kGbkText;
      bytes += "C:\\data\\" + std::to_string(section * 8 + static_cast<std::size_t>(key)) + ending;
    }
    bytes += section % 5 == 0 ? "; comment\r\n\r\n" : "\r\n";
  }
  return bytes;
}

}  // namespace byteshift::testing
