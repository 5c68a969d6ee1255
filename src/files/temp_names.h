#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace byteshift::files {

// A temp's name tells a user whose copy it is and tells a sweep that it is
// one: ".<target name>.byteshift-<10 random letters or digits>.tmp", in
// UTF-8. New names use lower case only, so that they stay distinct on file
// systems that ignore case.
inline constexpr std::size_t kTempRandomLength = 10;

// The part of every temp name for targetName before its random letters, the
// target's name cut at a character boundary so that a whole temp name takes
// at most longest bytes; nothing when not even the bare marker fits.
std::optional<std::string> tempNamePrefix(std::string_view targetName, std::size_t longest);

// A temp name of that prefix, spelt from kTempRandomLength random bytes.
std::string tempName(std::string_view prefix,
                     std::span<const std::uint8_t, kTempRandomLength> random);

// True when name is one that tempName gives for this prefix.
bool isTempName(std::string_view name, std::string_view prefix);

// True when name is one that tempName gives for any target's prefix: what a
// sweep of a whole folder may look at, and nothing else there.
bool isAnyTempName(std::string_view name);

}  // namespace byteshift::files
