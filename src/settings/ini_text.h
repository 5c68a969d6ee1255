#pragma once

#include <cstddef>
#include <string_view>

namespace byteshift::ini {

// The profile reader's value buffer; one byte of it holds the terminating NUL.
inline constexpr std::size_t kValueBufferSize = 10240;
inline constexpr std::size_t kMaxValueLength = kValueBufferSize - 1;

// Space, tab and the other control characters up to 0x20.
constexpr bool isBlank(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

std::string_view trimBlanks(std::string_view text);

// A section or key name as a caller hands it over. Its leading characters 1 to
// 32 are dropped before the lookup, which itself ignores trailing blanks.
std::string_view callerName(std::string_view name);

// Bytes taken by the GBK character that starts at text[at]: 2 for a lead byte
// followed by a trail byte, otherwise 1.
std::size_t gbkCharLength(std::string_view text, std::size_t at);

// Where byte first stands as a character of its own rather than as the trail
// byte of a GBK character; npos if nowhere.
std::size_t findGbkChar(std::string_view text, char byte);

// The longest start of text within limit bytes that splits no GBK character.
std::string_view gbkPrefix(std::string_view text, std::size_t limit);

// ASCII letters match whatever their case; every other character must be the
// same bytes.
bool namesMatch(std::string_view left, std::string_view right);

// Drops one matching outer pair of double or single quotes.
std::string_view stripOuterQuotes(std::string_view value);

}  // namespace byteshift::ini
