#include "files/posix/extended_attributes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

using Names = std::vector<std::string>;
using Value = std::vector<char>;

// A list or value may grow between asking its size and reading it; a few
// tries are enough for anything but a file changed on purpose.
constexpr int kReadTries = 4;

template <typename Read>
std::optional<Value> readSized(Read read) {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size <= 0) {
      // Asked with no room, a call reports the size instead of reading.
      return size == 0 ? std::optional(Value{}) : std::nullopt;
    }
    Value bytes(static_cast<std::size_t>(size));
    const ssize_t got = read(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Nothing on a failure; no names where the file system has no attributes.
std::optional<Names> attributeNames(int descriptor) {
  const std::optional<Value> list = readSized([descriptor](char* buffer, std::size_t size) {
    return systemCalls().flistxattr(descriptor, buffer, size);
  });
  if (!list) {
    return errno == ENOTSUP ? std::optional(Names{}) : std::nullopt;
  }
  Names names;
  for (auto at = list->begin(); at != list->end();) {
    const auto end = std::find(at, list->end(), '\0');
    if (end != at) {
      names.emplace_back(at, end);
    }
    at = end == list->end() ? end : end + 1;
  }
  return names;
}

std::optional<Value> attributeValue(int descriptor, const std::string& name) {
  return readSized([descriptor, &name](char* buffer, std::size_t size) {
    return systemCalls().fgetxattr(descriptor, name.c_str(), buffer, size);
  });
}

bool setAttribute(int descriptor, const std::string& name, const Value& value) {
  return systemCalls().fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) == 0;
}

bool isSecurityAttribute(std::string_view name) { return name.starts_with("security."); }

// Hashes and signatures of the contents and metadata, which the kernel keeps
// itself where it measures files at all; the old file's would not match.
bool measuresTheFile(std::string_view name) {
  return name == "security.ima" || name == "security.evm";
}

bool contains(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The label the kernel gave the temp stands where the process may not give
// it the original's, as it would for any new file saved in that folder.
bool copyOntoKernelLabel(int temp, const std::string& name, const Value& value) {
  const std::optional<Value> own = attributeValue(temp, name);
  if (!own) {
    return false;
  }
  if (*own == value || setAttribute(temp, name, value)) {
    return true;
  }
  return errno == EPERM || errno == EACCES;
}

bool copyAttribute(int original, int temp, const std::string& name, const Names& tempNames) {
  if (measuresTheFile(name)) {
    return true;
  }
  const std::optional<Value> value = attributeValue(original, name);
  if (!value) {
    return false;
  }
  if (isSecurityAttribute(name) && contains(tempNames, name)) {
    return copyOntoKernelLabel(temp, name, *value);
  }
  return setAttribute(temp, name, *value);
}

// Security attributes are the kernel's to give a new file.
bool removeWhatTheOriginalLacks(int temp, const Names& originalNames, const Names& tempNames) {
  return std::all_of(tempNames.begin(), tempNames.end(), [&](const std::string& name) {
    return isSecurityAttribute(name) || contains(originalNames, name) ||
           systemCalls().fremovexattr(temp, name.c_str()) == 0;
  });
}

}  // namespace

bool copyExtendedAttributes(int original, int temp) {
  const std::optional<Names> originalNames = attributeNames(original);
  const std::optional<Names> tempNames = originalNames ? attributeNames(temp) : std::nullopt;
  if (!tempNames || !removeWhatTheOriginalLacks(temp, *originalNames, *tempNames)) {
    return false;
  }
  return std::all_of(originalNames->begin(), originalNames->end(), [&](const std::string& name) {
    return copyAttribute(original, temp, name, *tempNames);
  });
}

}  // namespace byteshift::posix
