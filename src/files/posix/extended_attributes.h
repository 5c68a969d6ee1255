#pragma once

namespace byteshift::posix {

// Gives the temp every extended attribute of the original (user.*, trusted.*
// where the process sees them, the POSIX ACLs and the security.* ones) and
// takes from it those the original lacks, such as an ACL inherited from the
// folder. Two kinds are left to the kernel: the measurements of a file's
// contents (security.ima, security.evm), which the old file's values would
// misstate, and a security label that the kernel gave the temp when it was
// made and will not let this process change. False when any other attribute
// cannot be copied; a file system without extended attributes has none to
// copy.
bool copyExtendedAttributes(int original, int temp);

}  // namespace byteshift::posix
