// Runs one real rewrite of a file, adding 1 to every byte, for a test that
// kills it at a chosen call:
//   byteshift_rewrite_child <file> <chunk bytes> <event name> <hold at> <journal folder> [<cut>]
// Before the file call numbered <hold at> (from 1; 0 for none) it sets the
// event "<event name>-held" and waits, to be killed, or to go on once
// "<event name>-go" is set; after the rewrite it sets "<event name>-ended".
// When that call is a write and <cut> is given, it is held in the middle
// instead: the first (<cut> modulo its length) bytes, down to whole sectors,
// are written, and the rest once it goes on. A kill cuts a write short only
// between pages of the cache, a power cut between sectors; the writes in
// place begin where a chunk does, on a sector.
// Its journals go to <journal folder>. Exits with 0 once the file holds its
// shifted contents.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <span>
#include <string>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "holding_file_calls.h"
#include "transform/byte_shift.h"

namespace {

using byteshift::win32::testing::HoldingCalls;

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  byteshift::shiftBytes(bytes, byteshift::ShiftDirection::Encrypt, amount);
}

}  // namespace

int main() {
  using namespace byteshift;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 6 || count > 7) {
    return 2;
  }
  const std::filesystem::path path = arguments[1];
  const std::size_t chunkBytes = std::wcstoul(arguments[2], nullptr, 10);
  const std::wstring event = arguments[3];
  const unsigned long holdAt = std::wcstoul(arguments[4], nullptr, 10);
  const std::filesystem::path journals = arguments[5];
  const unsigned long cut = count == 7 ? std::wcstoul(arguments[6], nullptr, 10) : 0;
  LocalFree(arguments);
  const win32::UniqueHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-held").c_str()));
  const win32::UniqueHandle ended(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-ended").c_str()));
  const win32::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, (event + L"-go").c_str()));
  if (!held.valid() || !ended.valid() || !go.valid() || chunkBytes == 0) {
    return 2;
  }
  HoldingCalls calls(holdAt, cut, held.get(), go.get());
  win32::Win32FileServices files(calls, chunkBytes, {journals});
  const RewriteStatus status =
      files.rewriteInChunks(path, ChunkTransform::addition(1, &addToBytes), {});
  SetEvent(ended.get());
  return status == RewriteStatus::Done ? 0 : 1;
}
