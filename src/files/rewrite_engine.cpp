#include "files/rewrite_engine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "files/chunk_buffer.h"
#include "files/temp_names.h"

namespace byteshift::files {
namespace {

// Random names collide only by accident, or because another program guesses
// them; either way a few fresh ones settle it.
constexpr int kNameAttempts = 100;

using Target = FileLayer::Target;
using Source = FileLayer::Source;
using Temp = FileLayer::Temp;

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

// Removes from the target's folder the temps, of any file, that no living
// command holds: what a killed run left behind, even beside a file that is
// never picked again.
void sweepStaleTemps(FileLayer& layer, const Target& target) {
  for (const std::string& name : layer.namesBeside(target)) {
    if (isAnyTempName(name)) {
      layer.removeIfStale(target, name);
    }
  }
}

// Tries fresh names until one is free.
template <typename Attempt>
bool withFreshName(FileLayer& layer, const Target& target, Attempt attempt) {
  for (int i = 0; i < kNameAttempts; ++i) {
    const std::optional<std::string> name = freshTempName(layer, target);
    if (!name) {
      return false;
    }
    const TempMade made = attempt(*name);
    if (made != TempMade::NameTaken) {
      return made == TempMade::Made;
    }
  }
  return false;
}

// A temp under construction, and whether it still needs a name.
struct NewTemp {
  std::unique_ptr<Temp> temp;
  bool nameless = false;
};

std::optional<NewTemp> makeTemp(FileLayer& layer, const Target& target) {
  FileLayer::MadeTemp nameless = layer.makeNamelessTemp(target);
  if (nameless.result == TempMade::Made && nameless.temp) {
    return NewTemp{std::move(nameless.temp), true};
  }
  if (nameless.result != TempMade::Unsupported) {
    return std::nullopt;
  }
  NewTemp made;
  const bool ok = withFreshName(layer, target, [&](const std::string& name) {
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
  temp.nameless = !withFreshName(
      layer, target, [&](const std::string& name) { return layer.nameTemp(*temp.temp, name); });
  return !temp.nameless;
}

bool writeAll(FileLayer& layer, Temp& temp, std::span<const std::uint8_t> bytes) {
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

// Fills buffer unless the file ends first; the count read, or nothing on an
// error.
std::optional<std::size_t> readFully(FileLayer& layer, Source& source,
                                     std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t wanted = std::min(buffer.size() - done, kLargestCall);
    const std::optional<std::size_t> got = layer.read(source, buffer.subspan(done, wanted));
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

// A read of nothing is the only proof that a file has no more bytes.
bool atEnd(FileLayer& layer, Source& source) {
  std::array<std::uint8_t, 1> probe{};
  const std::optional<std::size_t> got = layer.read(source, probe);
  return got && *got == 0;
}

// The steps every replace ends with, once the temp holds the new contents.
// mayReplace runs after the slow sync and the naming, as close to the rename
// as the platform lets it.
template <typename MayReplace>
bool installTemp(FileLayer& layer, const Target& target, NewTemp& temp, MayReplace mayReplace) {
  return layer.carryOverMetadata(*temp.temp, target) && layer.sync(*temp.temp) &&
         giveNameIfNameless(layer, target, temp) && mayReplace() &&
         layer.install(*temp.temp, target);
}

class ChunkedRewrite {
 public:
  ChunkedRewrite(FileLayer& layer, const Target& target, std::unique_ptr<Source> source,
                 const ChunkTransform& transform, const RewriteProgress& progress)
      : layer_(layer),
        target_(target),
        source_(std::move(source)),
        read_(source_->identity),
        transform_(transform),
        progress_(progress) {}

  RewriteStatus run(std::size_t chunkSize) {
    const std::optional<std::uint64_t> space = layer_.freeSpace(target_);
    if (!space || *space < read_.size) {
      return RewriteStatus::Failed;
    }
    const ChunkBuffer buffer(chunkSize);
    std::optional<NewTemp> temp = buffer.valid() ? makeTemp(layer_, target_) : std::nullopt;
    if (!temp) {
      return RewriteStatus::Failed;
    }
    const RewriteStatus streamed = stream(*temp->temp, buffer.span());
    if (streamed != RewriteStatus::Done) {
      return streamed;
    }
    bool cancelled = false;
    const bool installed = installTemp(layer_, target_, *temp, [&] {
      // The flush can take longer than all the chunks together; a cancel
      // that came meanwhile still counts.
      cancelled = !goOn(read_.size);
      return !cancelled && stillTheFileThatWasRead();
    });
    if (installed) {
      return RewriteStatus::Done;
    }
    return cancelled ? RewriteStatus::Cancelled : RewriteStatus::Failed;
  }

 private:
  bool goOn(std::uint64_t done) const { return !progress_ || progress_(done, read_.size); }

  // Reads the source to its end, chunk by chunk, through the transform into
  // the temp.
  RewriteStatus stream(Temp& temp, std::span<std::uint8_t> buffer) {
    std::uint64_t done = 0;
    for (;;) {
      const std::optional<std::size_t> got = readFully(layer_, *source_, buffer);
      if (!got || *got > read_.size - done) {
        return RewriteStatus::Failed;  // unreadable, or grew since it was opened
      }
      if (*got == 0) {
        return done == read_.size ? RewriteStatus::Done : RewriteStatus::Failed;
      }
      const std::span<std::uint8_t> chunk = buffer.first(*got);
      transform_(chunk);
      if (!writeAll(layer_, temp, chunk)) {
        return RewriteStatus::Failed;
      }
      layer_.startWriteback(temp, done, *got);
      done += *got;
      if (!goOn(done)) {
        return RewriteStatus::Cancelled;
      }
    }
  }

  // Another program may have saved the file since it was read, by a rename
  // over it or in place, or deleted it; its work is then left as it is.
  bool stillTheFileThatWasRead() {
    const std::optional<FileIdentity> opened = layer_.identityOf(*source_);
    if (!opened || !(*opened == read_) || !layer_.close(std::move(source_))) {
      return false;
    }
    const std::optional<FileIdentity> named = layer_.identityOfName(target_);
    return named && *named == read_ && layer_.othersAllowWriting(target_);
  }

  FileLayer& layer_;
  const Target& target_;
  std::unique_ptr<Source> source_;
  const FileIdentity read_;
  const ChunkTransform& transform_;
  const RewriteProgress& progress_;
};

}  // namespace

ReadResult readWholeFile(FileLayer& layer, const std::filesystem::path& path) {
  FileLayer::OpenedToRead opened = layer.openToRead(path);
  if (opened.status != ReadStatus::Complete || !opened.source) {
    return {opened.status == ReadStatus::Missing ? ReadStatus::Missing : ReadStatus::Failed, {}};
  }
  Source& source = *opened.source;
  if (source.identity.size > kMaxBufferLength) {
    return {ReadStatus::Failed, {}};
  }
  ReadResult result{ReadStatus::Complete, {}};
  try {
    result.bytes.resize(static_cast<std::size_t>(source.identity.size));
  } catch (const std::bad_alloc&) {
    return {ReadStatus::Failed, {}};
  }
  const std::optional<std::size_t> got = readFully(layer, source, result.bytes);
  if (!got || *got != result.bytes.size() || !atEnd(layer, source)) {
    return {ReadStatus::Failed, {}};  // shrank or grew while it was read
  }
  return result;
}

bool writeWholeFile(FileLayer& layer, const std::filesystem::path& path,
                    std::span<const std::uint8_t> bytes) {
  if (path.empty()) {
    return false;
  }
  const std::unique_ptr<Target> target = layer.openTarget(path, MissingFile::Create);
  if (!target) {
    return false;
  }
  sweepStaleTemps(layer, *target);
  std::optional<NewTemp> temp = makeTemp(layer, *target);
  return temp && writeAll(layer, *temp->temp, bytes) && installTemp(layer, *target, *temp, [&] {
           return !target->existing || layer.othersAllowWriting(*target);
         });
}

RewriteStatus rewriteInChunks(FileLayer& layer, const std::filesystem::path& path,
                              const ChunkTransform& transform, const RewriteProgress& progress,
                              std::size_t chunkSize) {
  if (path.empty() || chunkSize == 0) {
    return RewriteStatus::Failed;
  }
  const std::unique_ptr<Target> target = layer.openTarget(path, MissingFile::Refuse);
  if (!target || !target->existing) {
    return RewriteStatus::Failed;
  }
  sweepStaleTemps(layer, *target);
  std::unique_ptr<Source> source = layer.openSource(*target);
  if (!source || !source->identity.sameFileAs(*target->existing)) {
    return RewriteStatus::Failed;
  }
  return ChunkedRewrite(layer, *target, std::move(source), transform, progress).run(chunkSize);
}

}  // namespace byteshift::files
