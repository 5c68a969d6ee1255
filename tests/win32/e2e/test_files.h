#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "unique_handle.h"

namespace byteshift::e2e {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

// Every byte value once, so a shift that wraps at either end shows.
Bytes everyByteValue();

// What the program should make of contents when it shifts them by amount.
Bytes shiftedBy(const Bytes& contents, int amount);

// Creates the folder and any missing parents.
bool makeFolders(const std::filesystem::path& folder);

// Removes the folder and all it holds, clearing read-only attributes on the way.
void removeTree(const std::filesystem::path& folder);

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

bool writeBytes(const std::filesystem::path& path, const Bytes& contents);

// Empty when the file cannot be opened or read whole.
std::optional<Bytes> readBytes(const std::filesystem::path& path);

// The names in folder, so a left-over temp file shows.
std::set<std::wstring> namesIn(const std::filesystem::path& folder);

bool setReadOnlyAttribute(const std::filesystem::path& path, bool readOnly);
bool hasReadOnlyAttribute(const std::filesystem::path& path);

// Opens the file as another program would that reads it and denies writers.
UniqueHandle holdOpenDenyingWriters(const std::filesystem::path& path);

}  // namespace byteshift::e2e
