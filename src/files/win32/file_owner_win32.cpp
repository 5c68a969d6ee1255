#include "files/win32/file_owner_win32.h"

#include <optional>
#include <vector>

#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {
namespace {

// What the system allocated for a caller, freed once.
class LocalMemory {
 public:
  explicit LocalMemory(HLOCAL memory) : memory_(memory) {}
  ~LocalMemory() {
    if (memory_ != nullptr) {
      LocalFree(memory_);
    }
  }
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;

 private:
  HLOCAL memory_;
};

// One part of the token, sized by asking first.
std::optional<std::vector<BYTE>> tokenPart(FileCalls& calls, HANDLE token,
                                           TOKEN_INFORMATION_CLASS kind) {
  DWORD needed = 0;
  static_cast<void>(calls.getTokenInformation(token, kind, nullptr, 0, &needed));
  if (needed == 0) {
    return std::nullopt;
  }
  std::vector<BYTE> part(needed);
  if (calls.getTokenInformation(token, kind, part.data(), needed, &needed) == FALSE) {
    return std::nullopt;
  }
  return part;
}

PSID sidIn(TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& part) {
  return kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(part.data())->User.Sid
                           : reinterpret_cast<TOKEN_OWNER*>(part.data())->Owner;
}

}  // namespace

bool ownedByThisUser(FileCalls& calls, HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = calls.getOwner(file, &owner, &descriptor);
  const LocalMemory heldDescriptor(descriptor);
  if (read != ERROR_SUCCESS || owner == nullptr) {
    return false;
  }
  HANDLE opened = nullptr;
  if (calls.openProcessToken(&opened) == FALSE) {
    return false;
  }
  const FileHandle token(calls, opened);
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    std::optional<std::vector<BYTE>> part = tokenPart(calls, token.get(), kind);
    if (part && EqualSid(sidIn(kind, *part), owner) != FALSE) {
      return true;
    }
  }
  return false;
}

}  // namespace byteshift::win32
