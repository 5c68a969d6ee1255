#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace byteshift {

// The texts of the progress window, made once here so that both builds say
// the same thing. All are UTF-8.

// 1024-based, as Windows' copy dialog counts: "0 字节" ... "1023 字节", then
// one decimal in the largest unit that is at least 1, "1.0 KB" ... "15.9 EB".
// The decimal is cut, never rounded up, so that a size short of a unit boundary
// (or work short of its end) never shows as the next one.
std::string formatByteSize(std::uint64_t bytes);

// "1 秒" ... "59 秒", "1 分钟", "1 分钟 1 秒" ... "59 分钟 59 秒", then without
// seconds "1 小时", "1 小时 2 分钟", then without minutes "1 天", "2 天 3 小时".
// A dropped unit rounds the figure up, and anything under 1 s (or negative)
// shows as 1 秒: time is left, so it never says 0.
std::string formatTimeLeft(std::chrono::seconds left);

// The line under the bar: "已处理 1.2 GB / 2.7 GB，剩余约 10 秒", or
// "已处理 1.2 GB / 2.7 GB" when there is no time to tell.
std::string progressDetailLine(std::uint64_t done, std::uint64_t total,
                               std::optional<std::chrono::seconds> left);

// The line that counts a batch's files: "第 3 / 12 个" for the third of 12.
std::string fileCounterLine(std::uint64_t number, std::uint64_t count);

// name cut in the middle with "…" to at most maxWidth display columns, so that
// its start and its extension both show. A CJK or full-width character (and a
// wide emoji) takes 2 columns, a combining mark or joiner 0 and stays with the
// character before it, every other character 1, "…" included. Invalid UTF-8
// bytes count 1 column each and are kept as they are; no sequence is split. A
// name that fits comes back unchanged; with too little room even for "…" the
// result is empty.
std::string shortenFileName(std::string_view name, std::size_t maxWidth);

// The columns the progress window's name line is sized for, at its font: 40,
// which is 20 CJK characters, or a 36-character Latin name and its extension.
inline constexpr std::size_t kFileNameWidth = 40;

// How long the progress window is up before the detail line shows: by then the
// estimate has figures to go on.
inline constexpr std::chrono::milliseconds kDetailDelay{2000};

}  // namespace byteshift
