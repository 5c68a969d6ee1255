#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// A file open to be read and written where it is, sharing reads only: no
// other program, and no other of our commands, writes it meanwhile.
class Win32InPlace final : public files::FileLayer::InPlace {
 public:
  explicit Win32InPlace(FileHandle opened) : file(std::move(opened)) {}

  FileHandle file;
};

// The rewritable file on a disk at path; nothing while another program holds
// it against writers.
std::unique_ptr<Win32InPlace> openInPlace(FileCalls& calls, const std::wstring& path);

// Up to buffer.size() bytes at offset of an open file, or that many written.
std::optional<std::size_t> readFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                      std::span<std::uint8_t> buffer);
std::optional<std::size_t> writeFileAt(FileCalls& calls, HANDLE file, std::uint64_t offset,
                                       std::span<const std::uint8_t> bytes);

}  // namespace byteshift::win32
