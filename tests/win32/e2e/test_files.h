#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/win32/unique_handle.h"

namespace byteshift::e2e {

using win32::UniqueHandle;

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

// A file of size bytes that takes no disk space for its zeros, holding marker
// at each of offsets.
bool makeSparseFile(const std::filesystem::path& path, std::uint64_t size,
                    const std::vector<std::uint64_t>& offsets, std::uint8_t marker);

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);
std::optional<std::uint8_t> byteAt(const std::filesystem::path& path, std::uint64_t offset);

// A digest of the whole file, read a piece at a time, so that two states of a
// big file can be compared.
std::optional<std::uint64_t> digestOf(const std::filesystem::path& path);

// Free space on the volume holding folder, for the calling user.
std::optional<std::uint64_t> freeBytesAt(const std::filesystem::path& folder);

// Opens the file as another program would that reads it and denies writers.
UniqueHandle holdOpenDenyingWriters(const std::filesystem::path& path);

}  // namespace byteshift::e2e
