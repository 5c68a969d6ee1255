#pragma once

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// A lease on an open file (fcntl F_SETLEASE): Linux's only way to keep other
// programs off a file, since it has no share modes. A read lease keeps
// writers off, a write lease every other opener. Another program's open
// (or truncate) that would break it waits in the kernel until the lease is
// given back, for at most fs.lease-break-time seconds (45 by default);
// after that the kernel takes the lease away and lets the opener in.
class FileLease final : public files::FileLayer::Hold {
 public:
  FileLease(FileDescriptor held, int type) : held_(std::move(held)), type_(type) {}
  // Gives the lease back, which lets a waiting opener in.
  ~FileLease() override;
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;

  // False once another program's open waits for the lease, or the kernel
  // has taken it away: F_GETLEASE then answers what the lease is being
  // broken to.
  bool unbroken() const;

 private:
  // A descriptor of the leased file's own open: the lease belongs to that
  // open, not to one descriptor of it, so it lasts while this does, however
  // the descriptor it was taken on is closed.
  FileDescriptor held_;
  int type_;
};

// A lease of this type (F_RDLCK or F_WRLCK) on the file open at descriptor.
// InUse when another open keeps it from being granted; Unsupported when the
// kernel grants none here (a user who is not the file's owner and lacks
// CAP_LEASE, a file system without leases, leases turned off).
files::FileLayer::HeldOff takeLease(int descriptor, int type);

}  // namespace byteshift::posix
