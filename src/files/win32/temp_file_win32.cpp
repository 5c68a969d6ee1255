#include "files/win32/temp_file_win32.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "files/win32/transient_retry.h"

namespace byteshift::win32 {

files::FileLayer::MadeTemp Win32Temp::create(FileCalls& calls, const std::wstring& path) {
  // No sharing: while we write, nobody can open the copy or delete it.
  FileHandle file =
      openFile(calls, path, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
  if (!file.valid()) {
    return {
        GetLastError() == ERROR_FILE_EXISTS ? files::TempMade::NameTaken : files::TempMade::Failed,
        nullptr};
  }
  auto temp = std::make_unique<Win32Temp>(calls, path, std::move(file));
  // Where the file system cannot do it, the delete by name is the fallback.
  temp->deleteOnClose_ = temp->markDeleteOnClose(true);
  return {files::TempMade::Made, std::move(temp)};
}

Win32Temp::Win32Temp(FileCalls& calls, std::wstring path, FileHandle file)
    : calls_(calls), path_(std::move(path)), file_(std::move(file)) {}

Win32Temp::~Win32Temp() { remove(); }

void Win32Temp::remove() {
  file_.close();
  if (installed_ || deleteOnClose_) {
    return;
  }
  retryTransient(calls_, [&] {
    return calls_.deleteFile(path_.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
  });
}

bool Win32Temp::markDeleteOnClose(bool deleteOnClose) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
  return calls_.setFileInformation(file_.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition) != FALSE;
}

std::optional<std::size_t> Win32Temp::write(std::span<const std::uint8_t> bytes) {
  const auto size =
      static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
  DWORD written = 0;
  if (calls_.writeFile(file_.get(), bytes.data(), size, &written) == FALSE) {
    return std::nullopt;
  }
  return written;
}

bool Win32Temp::setCreationTimeAndAttributes(const FILETIME* created, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  if (created != nullptr) {
    basic.CreationTime.LowPart = created->dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(created->dwHighDateTime);
  }
  basic.FileAttributes = attributes;
  return calls_.setFileInformation(file_.get(), FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool Win32Temp::flush() { return calls_.flushFile(file_.get()) != FALSE; }

bool Win32Temp::whileOpenableByName(const std::function<bool()>& work) {
  if (deleteOnClose_ && !markDeleteOnClose(false)) {
    return false;
  }
  const bool done = work();
  const bool marked = !deleteOnClose_ || markDeleteOnClose(true);
  deleteOnClose_ = deleteOnClose_ && marked;
  return done && marked;
}

bool Win32Temp::install(const std::wstring& target) {
  if (deleteOnClose_) {
    if (!markDeleteOnClose(false)) {
      return false;
    }
    deleteOnClose_ = false;
  }
  if (!file_.close()) {
    return false;
  }
  installed_ = retryTransient(calls_, [&] {
    return calls_.moveFile(path_.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
  return installed_;
}

}  // namespace byteshift::win32
