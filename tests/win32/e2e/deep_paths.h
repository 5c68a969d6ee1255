#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace byteshift::e2e {

bool underWine();

// The form of a whole path that the driver's own calls take past MAX_PATH.
std::filesystem::path extended(const std::filesystem::path& path);

// A file called name in folders below root, its path exactly length
// characters long; the folders' names begin with tag, so that several such
// files can lie below one root.
std::filesystem::path deepFile(const std::filesystem::path& root, const std::wstring& name,
                               std::size_t length, std::wstring_view tag = L"层");

}  // namespace byteshift::e2e
