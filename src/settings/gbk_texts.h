#pragma once

#include <string_view>

namespace byteshift {

// The settings file's fixed texts in code page 936, the form they take on
// disk. Written as bytes so that no source or run-time encoding can alter them.
inline constexpr std::string_view kGbkNoticeSection = "\xBF\xAA\xC6\xF4";  // 开启
inline constexpr std::string_view kGbkNoticeKey =
    "\xCA\xC7\xB7\xF1\xB5\xAF\xB3\xF6\xD0\xC5\xCF\xA2\xBF\xF2";  // 是否弹出信息框
inline constexpr std::string_view kGbkYes = "\xCA\xC7";          // 是
inline constexpr std::string_view kGbkNo = "\xB7\xF1";           // 否

}  // namespace byteshift
