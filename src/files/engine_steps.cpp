#include "files/engine_steps.h"

#include <algorithm>
#include <array>

#include "files/chunk_sizes.h"
#include "files/temp_names.h"

namespace byteshift::files {
namespace {

using Target = FileLayer::Target;

std::optional<std::string> freshTempName(FileLayer& layer, const Target& target) {
  const std::optional<std::string> prefix =
      tempNamePrefix(target.name, layer.longestTempName(target));
  if (!prefix) {
    return std::nullopt;
  }
  std::array<std::uint8_t, kTempRandomLength> random{};
  layer.fillRandom(random);
  return tempName(*prefix, random);
}

// Fills buffer from successive reads, each given at most kLargestCall bytes.
template <typename Read>
std::optional<std::size_t> fillFrom(std::span<std::uint8_t> buffer, Read read) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t wanted = std::min(buffer.size() - done, kLargestCall);
    const std::optional<std::size_t> got = read(done, buffer.subspan(done, wanted));
    if (!got || *got > wanted) {
      return std::nullopt;
    }
    if (*got == 0) {
      break;
    }
    done += *got;
  }
  return done;
}

// Writes all of bytes from offset on, each call given at most kLargestCall.
template <typename Write>
bool writeFrom(std::uint64_t offset, std::span<const std::uint8_t> bytes, Write write) {
  while (!bytes.empty()) {
    const std::optional<std::size_t> written =
        write(offset, bytes.first(std::min(bytes.size(), kLargestCall)));
    if (!written || *written == 0 || *written > bytes.size()) {
      return false;
    }
    bytes = bytes.subspan(*written);
    offset += *written;
  }
  return true;
}

}  // namespace

bool RewriteOfFile::tookHold(FileLayer::HeldOff held, Unguarded unguarded) {
  switch (held.result) {
    case OthersKept::Out:
      hold_ = std::move(held.hold);
      return hold_ != nullptr;
    case OthersKept::Unsupported:
      return unguarded == Unguarded::GoOn;
    case OthersKept::InUse:
      why_ = FailureReason::InUse;
      break;
    case OthersKept::Failed:
      break;
  }
  return false;
}

std::optional<NewTemp> makeTemp(FileLayer& layer, const Target& target) {
  FileLayer::MadeTemp nameless = layer.makeNamelessTemp(target);
  if (nameless.result == TempMade::Made && nameless.temp) {
    return NewTemp{std::move(nameless.temp), true};
  }
  if (nameless.result != TempMade::Unsupported) {
    return std::nullopt;
  }
  NewTemp made;
  const bool ok = withFreshName([&] { return freshTempName(layer, target); },
                                [&](const std::string& name) {
                                  FileLayer::MadeTemp named = layer.makeNamedTemp(target, name);
                                  if (named.result == TempMade::Made && !named.temp) {
                                    return TempMade::Failed;
                                  }
                                  made.temp = std::move(named.temp);
                                  return named.result;
                                });
  return ok ? std::optional<NewTemp>(std::move(made)) : std::nullopt;
}

bool giveNameIfNameless(FileLayer& layer, const Target& target, NewTemp& temp) {
  if (!temp.nameless) {
    return true;
  }
  temp.nameless =
      !withFreshName([&] { return freshTempName(layer, target); },
                     [&](const std::string& name) { return layer.nameTemp(*temp.temp, name); });
  return !temp.nameless;
}

bool writeAll(FileLayer& layer, FileLayer::Temp& temp, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::optional<std::size_t> written =
        layer.write(temp, bytes.first(std::min(bytes.size(), kLargestCall)));
    if (!written || *written == 0 || *written > bytes.size()) {
      return false;
    }
    bytes = bytes.subspan(*written);
  }
  return true;
}

bool writeAllAt(FileLayer& layer, FileLayer::InPlace& file, std::uint64_t offset,
                std::span<const std::uint8_t> bytes) {
  return writeFrom(offset, bytes, [&](std::uint64_t at, std::span<const std::uint8_t> part) {
    return layer.writeAt(file, at, part);
  });
}

bool writeAllAt(FileLayer& layer, FileLayer::Journal& journal, std::uint64_t offset,
                std::span<const std::uint8_t> bytes) {
  return writeFrom(offset, bytes, [&](std::uint64_t at, std::span<const std::uint8_t> part) {
    return layer.writeJournal(journal, at, part);
  });
}

std::optional<std::size_t> readFully(FileLayer& layer, FileLayer::Source& source,
                                     std::span<std::uint8_t> buffer) {
  return fillFrom(
      buffer, [&](std::size_t, std::span<std::uint8_t> part) { return layer.read(source, part); });
}

std::optional<std::size_t> readFullyAt(FileLayer& layer, FileLayer::InPlace& file,
                                       std::uint64_t offset, std::span<std::uint8_t> buffer) {
  return fillFrom(buffer, [&](std::size_t done, std::span<std::uint8_t> part) {
    return layer.readAt(file, offset + done, part);
  });
}

std::optional<std::size_t> readFullyAt(FileLayer& layer, FileLayer::Journal& journal,
                                       std::uint64_t offset, std::span<std::uint8_t> buffer) {
  return fillFrom(buffer, [&](std::size_t done, std::span<std::uint8_t> part) {
    return layer.readJournal(journal, offset + done, part);
  });
}

bool atEnd(FileLayer& layer, FileLayer::Source& source) {
  std::array<std::uint8_t, 1> probe{};
  const std::optional<std::size_t> got = layer.read(source, probe);
  return got && *got == 0;
}

}  // namespace byteshift::files
