#include "files/win32/security_copy_win32.h"

#include <optional>
#include <vector>

namespace byteshift::win32 {
namespace {

constexpr SECURITY_INFORMATION kOwnerAndGroup =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
constexpr SECURITY_INFORMATION kWithoutAudit = kOwnerAndGroup | DACL_SECURITY_INFORMATION;
// A descriptor may grow between asking its size and reading it.
constexpr int kReadTries = 4;

struct Descriptor {
  std::vector<BYTE> bytes;
  SECURITY_INFORMATION parts = 0;
};

std::optional<Descriptor> readSecurity(FileCalls& calls, const std::wstring& path,
                                       SECURITY_INFORMATION parts) {
  DWORD needed = 0;
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    Descriptor descriptor{std::vector<BYTE>(needed), parts};
    if (calls.getFileSecurity(path.c_str(), parts,
                              descriptor.bytes.empty() ? nullptr : descriptor.bytes.data(), needed,
                              &needed) != FALSE) {
      return descriptor;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Reading the SACL takes a privilege that most processes lack or hold
// disabled.
std::optional<Descriptor> readCarriedSecurity(FileCalls& calls, const std::wstring& path) {
  std::optional<Descriptor> full =
      readSecurity(calls, path, kWithoutAudit | SACL_SECURITY_INFORMATION);
  const DWORD error = GetLastError();
  if (full || (error != ERROR_PRIVILEGE_NOT_HELD && error != ERROR_ACCESS_DENIED)) {
    return full;
  }
  return readSecurity(calls, path, kWithoutAudit);
}

// Without these the DACL and SACL given would take their folder's
// inheritable entries back in.
SECURITY_INFORMATION protectionOf(Descriptor& descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor.bytes.data(), &control, &revision) == FALSE) {
    return 0;
  }
  SECURITY_INFORMATION protection = 0;
  if ((control & SE_DACL_PROTECTED) != 0) {
    protection |= PROTECTED_DACL_SECURITY_INFORMATION;
  }
  if ((descriptor.parts & SACL_SECURITY_INFORMATION) != 0 && (control & SE_SACL_PROTECTED) != 0) {
    protection |= PROTECTED_SACL_SECURITY_INFORMATION;
  }
  return protection;
}

bool ownerRefused(DWORD error) {
  return error == ERROR_INVALID_OWNER || error == ERROR_PRIVILEGE_NOT_HELD;
}

}  // namespace

bool copySecurity(FileCalls& calls, const std::wstring& from, const std::wstring& to) {
  std::optional<Descriptor> descriptor = readCarriedSecurity(calls, from);
  if (!descriptor) {
    return false;
  }
  // Wine keeps no descriptor and makes one up from the Unix mode; setting it
  // back would change the mode (adding execute bits), so a temp that already
  // has the same descriptor, as in the common case of inherited rights, is
  // left as it is.
  const std::optional<Descriptor> current = readSecurity(calls, to, descriptor->parts);
  if (!current) {
    return false;
  }
  if (current->bytes == descriptor->bytes) {
    return true;
  }
  const SECURITY_INFORMATION parts = descriptor->parts | protectionOf(*descriptor);
  if (calls.setFileSecurity(to.c_str(), parts, descriptor->bytes.data()) != FALSE) {
    return true;
  }
  // Only an administrator may give a file away.
  return ownerRefused(GetLastError()) && calls.setFileSecurity(to.c_str(), parts & ~kOwnerAndGroup,
                                                               descriptor->bytes.data()) != FALSE;
}

}  // namespace byteshift::win32
