#include "files/in_place_rewrite.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "files/chunk_buffer.h"
#include "files/engine_steps.h"
#include "files/rewrite_journal.h"

namespace byteshift::files {
namespace {

using Target = FileLayer::Target;
using Source = FileLayer::Source;
using InPlace = FileLayer::InPlace;
using Journal = FileLayer::Journal;

// A journal's chunks are never larger than this, whatever its header says:
// what a recovery reads them into is allocated from it.
constexpr std::uint64_t kLargestJournalChunk = std::uint64_t{64} << 20;

// The checks of one step's sectors, before and after it, and their bytes as
// the journal holds them.
class StepChecks {
 public:
  explicit StepChecks(std::uint64_t chunkSize)
      : sector_(journalSector(chunkSize)),
        before_(sectorsIn(chunkSize, sector_)),
        after_(before_.size()),
        encoded_(sectorChecksLength(chunkSize, sector_)) {}

  std::size_t sector() const { return sector_; }
  std::span<std::uint64_t> before(std::uint64_t length) {
    return std::span(before_).first(sectorsIn(length, sector_));
  }
  std::span<std::uint64_t> after(std::uint64_t length) {
    return std::span(after_).first(sectorsIn(length, sector_));
  }
  std::span<std::uint8_t> encoded(std::uint64_t length) {
    return std::span(encoded_).first(sectorChecksLength(length, sector_));
  }

 private:
  std::size_t sector_;
  std::vector<std::uint64_t> before_;
  std::vector<std::uint64_t> after_;
  Bytes encoded_;
};

// A file being rewritten where it is, between two steps: [0, prefix) holds
// its new bytes, the rest its old ones, and the journal can take the next
// step either way.
class JournaledFile {
 public:
  struct State {
    std::uint64_t prefix = 0;
    std::uint64_t sum = 0;  // of sectorCheck over [0, prefix)
    std::uint64_t sequence = 1;
  };

  JournaledFile(FileLayer& layer, InPlace& file, std::unique_ptr<Journal> journal,
                JournalHeader header, std::span<std::uint8_t> buffer, ChunkTransform forward,
                ChunkTransform back, State state)
      : layer_(layer),
        file_(file),
        journal_(std::move(journal)),
        header_(std::move(header)),
        buffer_(buffer),
        forward_(std::move(forward)),
        back_(std::move(back)),
        state_(state),
        checks_(header_.chunkSize) {}

  // The chunk at prefix, from its old bytes to its new ones.
  bool forwardStep(std::uint64_t at, std::size_t length) {
    if (!step(at, length, forward_, back_)) {
      return false;
    }
    state_.prefix = at + length;
    return true;
  }

  // The chunk that ends at prefix, from its new bytes back to its old ones.
  bool backStep(std::uint64_t at, std::size_t length) {
    if (!step(at, length, back_, forward_)) {
      return false;
    }
    state_.prefix = at;
    return true;
  }

  // Undoes every step, and then the journal has nothing left to say. When a
  // step fails, the journal stays, for the next command to go on from.
  bool rollBack() {
    if (mixed_) {
      return false;
    }
    const RewriteStatus undone = pumpChunks(
        ChunkOrder::Back, 0, state_.prefix, static_cast<std::size_t>(header_.chunkSize),
        [&](std::uint64_t at, std::size_t length) { return backStep(at, length); },
        [](std::uint64_t) { return true; });
    return undone == RewriteStatus::Done && removeJournal();
  }

  // Takes the rest of the steps forward, to the new file, and then the
  // journal has nothing left to say.
  bool finish(std::uint64_t size) {
    if (mixed_) {
      return false;
    }
    const RewriteStatus done = pumpChunks(
        ChunkOrder::Forward, state_.prefix, size, static_cast<std::size_t>(header_.chunkSize),
        [&](std::uint64_t at, std::size_t length) { return forwardStep(at, length); },
        [](std::uint64_t) { return true; });
    return done == RewriteStatus::Done && removeJournal();
  }

  std::uint64_t prefix() const { return state_.prefix; }

  // The last step's chunk on the disk, before the journal may speak of
  // another step or of none: the journal's newest step is the only one
  // whose chunk may not be there yet. A failed sync is tried again then.
  bool syncWritten() {
    if (unsynced_ && !layer_.syncInPlace(file_)) {
      return false;
    }
    unsynced_ = false;
    return true;
  }

  // Once the file holds what it is to hold, all new or all old, and the
  // last step's chunk is on the disk.
  bool removeJournal() { return syncWritten() && layer_.removeJournal(std::move(journal_)); }

 private:
  // Reads the chunk, journals what each of its sectors is and will be, and
  // only then writes it; undo turns it back should the write fail. The
  // chunk is synced only when the next step has been read and made, so the
  // disk writes it back while this one is worked on.
  bool step(std::uint64_t at, std::size_t length, const ChunkTransform& make,
            const ChunkTransform& undo) {
    const std::span<std::uint8_t> chunk = buffer_.first(length);
    const std::optional<std::size_t> got = readFullyAt(layer_, file_, at, chunk);
    if (!got || *got != length) {
      return false;
    }
    const std::uint64_t before = checkSectors(at, chunk, checks_.sector(), checks_.before(length));
    make(chunk);
    const std::uint64_t after = checkSectors(at, chunk, checks_.sector(), checks_.after(length));
    if (!journalStep(at, length)) {
      return false;
    }
    unsynced_ = true;
    if (!writeAllAt(layer_, file_, at, chunk)) {
      // Part of the chunk may be written: it goes back now, or the next
      // command puts it back from the journal.
      undo(chunk);
      mixed_ = !writeAllAt(layer_, file_, at, chunk) || !syncWritten();
      return false;
    }
    // Forward, the chunk joins the rewritten part; back, it leaves it.
    state_.sum += at == state_.prefix ? after : 0 - before;
    return true;
  }

  // The last step's chunk and then this step are on the disk before the
  // file is touched.
  bool journalStep(std::uint64_t at, std::size_t length) {
    if (!syncWritten()) {
      return false;
    }
    const std::span<std::uint8_t> encoded = checks_.encoded(length);
    encodeSectorChecks({checks_.before(length), checks_.after(length)}, encoded);
    const JournalStep step{state_.sequence, state_.prefix, at,
                           length,          state_.sum,    checkOfSectorChecks(encoded)};
    const std::uint64_t slot = journalSlotOffset(header_, step.sequence);
    const std::array<std::uint8_t, kJournalStepHead> head = encodeJournalStep(step, header_.token);
    if (!writeAllAt(layer_, *journal_, slot, head) ||
        !writeAllAt(layer_, *journal_, slot + kJournalStepHead, encoded) ||
        !layer_.syncJournal(*journal_)) {
      return false;
    }
    ++state_.sequence;
    return true;
  }

  FileLayer& layer_;
  InPlace& file_;
  std::unique_ptr<Journal> journal_;
  JournalHeader header_;
  std::span<std::uint8_t> buffer_;
  ChunkTransform forward_;
  ChunkTransform back_;
  State state_;
  StepChecks checks_;
  // A step's chunk is neither as the step found it nor as it makes it.
  bool mixed_ = false;
  // The last step's chunk is written, not yet synced.
  bool unsynced_ = false;
};

std::unique_ptr<Journal> makeFreshJournal(FileLayer& layer) {
  std::unique_ptr<Journal> made;
  const bool ok = withFreshName(
      [&]() -> std::optional<std::string> {
        std::array<std::uint8_t, 10> random{};
        layer.fillRandom(random);
        return journalName(random);
      },
      [&](const std::string& name) {
        FileLayer::MadeJournal journal = layer.makeJournal(name);
        if (journal.result == TempMade::Made && !journal.journal) {
          return TempMade::Failed;
        }
        made = std::move(journal.journal);
        return journal.result;
      });
  return ok ? std::move(made) : nullptr;
}

// The header, written and synced before any step.
bool beginJournal(FileLayer& layer, Journal& journal, const JournalHeader& header) {
  const Bytes bytes = encodeJournalHeader(header);
  return writeAllAt(layer, journal, 0, bytes) && layer.syncJournal(journal);
}

// The file opened to be written where it is, still as it was read: the
// source is closed first, since on some systems it keeps writers out.
// Nothing, and Changed when it is no longer what was read.
std::unique_ptr<InPlace> openUnchanged(FileLayer& layer, const Target& target,
                                       std::unique_ptr<Source> source, FailureReason& why) {
  const FileIdentity read = source->identity;
  const std::optional<FileIdentity> opened = layer.identityOf(*source);
  if (opened && !(*opened == read)) {
    why = FailureReason::Changed;
  }
  if (!opened || !(*opened == read) || !layer.close(std::move(source))) {
    return nullptr;
  }
  std::unique_ptr<InPlace> file = layer.openInPlace(target, target.name);
  if (file && !(file->identity == read)) {
    why = FailureReason::Changed;
    return nullptr;
  }
  return file;
}

// What a journal's header says, or why it says nothing.
struct HeaderRead {
  enum class Outcome { Whole, CutShort, Damaged, Unreadable } outcome;
  std::optional<JournalHeader> header;
};

bool mayHoldSteps(FileLayer& layer, Journal& journal, std::uint64_t headerLength);

HeaderRead readHeader(FileLayer& layer, Journal& journal) {
  using Outcome = HeaderRead::Outcome;
  std::array<std::uint8_t, kJournalHeaderStart> start{};
  const std::optional<std::size_t> got = readFullyAt(layer, journal, 0, start);
  if (!got) {
    return {Outcome::Unreadable, std::nullopt};
  }
  const std::optional<std::uint64_t> pathLength =
      *got == start.size() ? journalPathLength(start) : std::nullopt;
  if (!pathLength) {
    return {*got < start.size() ? Outcome::CutShort : Outcome::Damaged, std::nullopt};
  }
  Bytes whole(static_cast<std::size_t>(kJournalHeaderStart + *pathLength + 8));
  const std::optional<std::size_t> all = readFullyAt(layer, journal, 0, whole);
  if (!all) {
    return {Outcome::Unreadable, std::nullopt};
  }
  std::optional<JournalHeader> header =
      *all == whole.size() ? decodeJournalHeader(whole) : std::nullopt;
  if (header && header->chunkSize <= kLargestJournalChunk) {
    return {Outcome::Whole, std::move(header)};
  }
  // A header cut short by a power cut before its sync has nothing after it.
  return {mayHoldSteps(layer, journal, whole.size()) ? Outcome::Damaged : Outcome::CutShort,
          std::nullopt};
}

// Whether anything follows where the header ends: true too when that
// cannot be told.
bool mayHoldSteps(FileLayer& layer, Journal& journal, std::uint64_t headerLength) {
  std::array<std::uint8_t, 1> probe{};
  const std::optional<std::size_t> after = readFullyAt(layer, journal, headerLength, probe);
  return !after || *after != 0;
}

// The step in the slot of this sequence's parity, with its checks read into
// checks, if it is whole.
std::optional<JournalStep> readStep(FileLayer& layer, Journal& journal, const JournalHeader& header,
                                    std::uint64_t parity, StepChecks& checks) {
  std::array<std::uint8_t, kJournalStepHead> head{};
  const std::uint64_t slot = journalSlotOffset(header, parity);
  const std::optional<std::size_t> got = readFullyAt(layer, journal, slot, head);
  if (!got || *got != head.size()) {
    return std::nullopt;
  }
  const std::optional<JournalStep> step = decodeJournalStep(head, header);
  if (!step || step->sequence % 2 != parity % 2) {
    return std::nullopt;
  }
  const std::span<std::uint8_t> encoded = checks.encoded(step->length);
  const std::optional<std::size_t> read =
      readFullyAt(layer, journal, slot + kJournalStepHead, encoded);
  if (!read || *read != encoded.size() || checkOfSectorChecks(encoded) != step->checksCheck) {
    return std::nullopt;
  }
  decodeSectorChecks(encoded, checks.before(step->length), checks.after(step->length));
  return step;
}

// The last whole step: a power cut may have torn the one after it.
std::optional<JournalStep> lastStep(FileLayer& layer, Journal& journal, const JournalHeader& header,
                                    StepChecks& checks) {
  const std::optional<JournalStep> odd = readStep(layer, journal, header, 1, checks);
  const std::optional<JournalStep> even = readStep(layer, journal, header, 0, checks);
  if (odd && (!even || odd->sequence > even->sequence)) {
    return readStep(layer, journal, header, 1, checks);
  }
  return even;
}

// The sum of sectorCheck over [0, end) of the file, but for the chunk at
// skip.
std::optional<std::uint64_t> sumOfSectors(FileLayer& layer, InPlace& file,
                                          const JournalHeader& header, std::uint64_t end,
                                          std::uint64_t skip, std::span<std::uint8_t> scratch,
                                          StepChecks& checks) {
  std::uint64_t sum = 0;
  const RewriteStatus summed = pumpChunks(
      ChunkOrder::Forward, 0, end, static_cast<std::size_t>(header.chunkSize),
      [&](std::uint64_t at, std::size_t length) {
        if (at == skip) {
          return true;
        }
        const std::span<std::uint8_t> chunk = scratch.first(length);
        const std::optional<std::size_t> got = readFullyAt(layer, file, at, chunk);
        if (!got || *got != length) {
          return false;
        }
        sum += checkSectors(at, chunk, checks.sector(), checks.after(length));
        return true;
      },
      [](std::uint64_t) { return true; });
  return summed == RewriteStatus::Done ? std::optional(sum) : std::nullopt;
}

// Whether the file still holds what the steps wrote: [0, prefix) as they
// left it, and each sector of the step's chunk as it was before the step or
// as the step makes it. If so, chunk holds the chunk as it was before.
bool stillAsTheStepsLeftIt(FileLayer& layer, InPlace& file, const JournalHeader& header,
                           const JournalStep& step, const ChunkTransform& undoStep,
                           std::span<std::uint8_t> chunk, StepChecks& checks) {
  std::vector<std::uint64_t> before(checks.before(step.length).begin(),
                                    checks.before(step.length).end());
  std::vector<std::uint64_t> after(checks.after(step.length).begin(),
                                   checks.after(step.length).end());
  const std::optional<std::uint64_t> rest =
      sumOfSectors(layer, file, header, step.prefix, step.at, chunk, checks);
  std::uint64_t beforeSum = 0;
  for (const std::uint64_t check : before) {
    beforeSum += check;
  }
  if (!rest || *rest + (step.forward() ? 0 : beforeSum) != step.sumBefore) {
    return false;
  }
  const std::span<std::uint8_t> now = chunk.first(static_cast<std::size_t>(step.length));
  const std::optional<std::size_t> got = readFullyAt(layer, file, step.at, now);
  if (!got || *got != now.size()) {
    return false;
  }
  const std::size_t sector = checks.sector();
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::span<std::uint8_t> part =
        now.subspan(i * sector, std::min(sector, now.size() - i * sector));
    const std::uint64_t check = sectorCheck(step.at + i * sector, part);
    if (check == after[i]) {
      undoStep(part);
    } else if (check != before[i]) {
      return false;
    }
  }
  return true;
}

// Whether a journal that may not be used names the target's file, or cannot
// be read to tell.
bool isOfTarget(FileLayer& layer, std::unique_ptr<Journal> peeked, const Target& target) {
  if (!peeked) {
    return false;  // gone meanwhile, or no file at all
  }
  const HeaderRead read = readHeader(layer, *peeked);
  if (read.outcome == HeaderRead::Outcome::Unreadable) {
    return true;
  }
  return read.header && target.existing && read.header->volume == target.existing->volume &&
         read.header->index == target.existing->index;
}

enum class Recovery { Done, Left };

// The file a journal speaks of: the target's own, or the file at its path.
struct JournalFile {
  std::unique_ptr<Target> found;
  std::unique_ptr<InPlace> file;
};

JournalFile openJournalFile(FileLayer& layer, const Target* own, const JournalHeader& header) {
  JournalFile opened;
  if (own) {
    opened.file = layer.openInPlace(*own, own->name);
    return opened;
  }
  const std::u8string path(header.path.begin(), header.path.end());
  opened.found = layer.openTarget(std::filesystem::path(path), MissingFile::Refuse);
  if (opened.found) {
    opened.file = layer.openInPlace(*opened.found, opened.found->name);
  }
  return opened;
}

Recovery recoverJournal(FileLayer& layer, const Target* own, std::unique_ptr<Journal> journal,
                        const JournalHeader& header, const ChunkTransform& transform) {
  const ChunkBuffer scratch(static_cast<std::size_t>(header.chunkSize));
  const std::optional<ChunkTransform> forward = transform.adding(header.amount);
  const std::optional<ChunkTransform> back =
      transform.adding(static_cast<std::uint8_t>(0u - header.amount));
  if (!scratch.valid() || !forward || !back) {
    return Recovery::Left;
  }
  StepChecks checks(header.chunkSize);
  const std::optional<JournalStep> step = lastStep(layer, *journal, header, checks);
  if (!step) {
    // No step was ever whole on the disk, so the file was never written.
    return layer.removeJournal(std::move(journal)) ? Recovery::Done : Recovery::Left;
  }
  const JournalFile found = openJournalFile(layer, own, header);
  if (!found.file) {
    return Recovery::Left;
  }
  InPlace& file = *found.file;
  // Kept off while it is put back, where the platform can; a program that
  // has it open now is let be, and the journal stays.
  const FileLayer::HeldOff held = layer.keepOthersOff(file);
  if (held.result == OthersKept::InUse || held.result == OthersKept::Failed) {
    return Recovery::Left;
  }
  const bool sameFile =
      file.identity.volume == header.volume && file.identity.index == header.index;
  const std::span<std::uint8_t> chunk =
      scratch.span().first(static_cast<std::size_t>(step->length));
  if (file.identity.size != header.size ||
      !stillAsTheStepsLeftIt(layer, file, header, *step, step->forward() ? *back : *forward,
                             scratch.span(), checks)) {
    // Another program has written the file since: its bytes are its own
    // now, and the journal no longer tells how to undo anything.
    return sameFile && layer.removeJournal(std::move(journal)) ? Recovery::Done : Recovery::Left;
  }
  if (!writeAllAt(layer, file, step->at, chunk) || !layer.syncInPlace(file)) {
    return Recovery::Left;
  }
  JournaledFile undo(layer, file, std::move(journal), header, scratch.span(), *forward, *back,
                     {step->prefix, step->sumBefore, step->sequence + 1});
  return undo.rollBack() ? Recovery::Done : Recovery::Left;
}

}  // namespace

RewriteResult rewriteInPlace(FileLayer& layer, const Target& target, std::unique_ptr<Source> source,
                             const ChunkTransform& transform, const RewriteProgress& progress,
                             std::size_t chunkSize, InPlaceCause cause) {
  const FileIdentity read = source->identity;
  const std::optional<std::uint8_t> amount = transform.amount();
  const std::optional<ChunkTransform> back =
      amount ? transform.adding(static_cast<std::uint8_t>(0u - *amount)) : std::nullopt;
  // Where a copy has no room, a file that no journal can keep is refused
  // for the lack of room.
  const FailureReason noJournal =
      cause == InPlaceCause::NoRoom ? FailureReason::NoSpace : FailureReason::None;
  const ChunkBuffer buffer(chunkSize);
  if (!back) {
    return failure(noJournal);
  }
  if (!buffer.valid() || chunkSize > kLargestJournalChunk) {
    return failure();
  }
  FailureReason why = FailureReason::None;
  const std::unique_ptr<InPlace> file = openUnchanged(layer, target, std::move(source), why);
  if (!file) {
    return failure(why);
  }
  // Other programs kept off the file until it is wholly old or new again;
  // where the platform cannot, the rewrite is not begun.
  FileLayer::HeldOff held = layer.keepOthersOff(*file);
  if (held.result == OthersKept::InUse) {
    return failure(FailureReason::InUse);
  }
  if (held.result != OthersKept::Out || !held.hold) {
    return failure();
  }
  if (!(file->identity == read)) {
    return failure(FailureReason::Changed);
  }
  bool othersWait = false;
  const auto goOn = [&](std::uint64_t done) {
    othersWait = !layer.stillOursAlone(*held.hold);
    return !othersWait && (!progress || progress(done, read.size));
  };
  if (read.size == 0) {
    return {goOn(0) ? RewriteStatus::Done : RewriteStatus::Cancelled};
  }
  std::unique_ptr<Journal> journal = makeFreshJournal(layer);
  if (!journal) {
    return failure(noJournal);
  }
  JournalHeader header{{}, read.volume, read.index, read.size, *amount, chunkSize, target.path};
  layer.fillRandom(header.token);
  if (!beginJournal(layer, *journal, header)) {
    static_cast<void>(layer.removeJournal(std::move(journal)));
    return failure(noJournal);
  }
  JournaledFile rewrite(layer, *file, std::move(journal), header, buffer.span(), transform, *back,
                        {});
  const RewriteStatus status = pumpChunks(
      ChunkOrder::Forward, 0, read.size, chunkSize,
      [&](std::uint64_t at, std::size_t length) { return rewrite.forwardStep(at, length); }, goOn);
  if (status == RewriteStatus::Done && rewrite.syncWritten()) {
    // While the journal stays, the next command undoes the file, so it is
    // not done until the journal is gone.
    return rewrite.removeJournal() ? RewriteResult{RewriteStatus::Done} : failure();
  }
  if (status == RewriteStatus::Done) {
    // The last chunk may not be on the disk: undone like a step that failed.
    static_cast<void>(rewrite.rollBack());
    return failure();
  }
  if (othersWait && rewrite.prefix() >= read.size / 2) {
    // Another program waits to open the file, for no longer than the
    // system lets it: the shorter way to a whole file is forward. Then the
    // file is done, and the command may say so.
    return rewrite.finish(read.size) ? RewriteResult{RewriteStatus::Done} : failure();
  }
  static_cast<void>(rewrite.rollBack());
  if (othersWait) {
    return failure(FailureReason::InUse);
  }
  return status == RewriteStatus::Failed ? failure() : RewriteResult{status};
}

bool recoverJournals(FileLayer& layer, const Target& target, const ChunkTransform& transform) {
  const std::optional<std::vector<std::string>> names = layer.journalNames();
  if (!names) {
    return false;
  }
  bool ownLeft = false;
  for (const std::string& name : *names) {
    if (!isJournalName(name)) {
      continue;
    }
    std::unique_ptr<Journal> journal = layer.openJournal(name);
    if (!journal) {
      // A living command's, or not one this user's command made: never used,
      // but the target's own stops its command.
      ownLeft = ownLeft || isOfTarget(layer, layer.peekJournal(name), target);
      continue;
    }
    const HeaderRead read = readHeader(layer, *journal);
    switch (read.outcome) {
      case HeaderRead::Outcome::Whole:
        break;
      case HeaderRead::Outcome::CutShort:
        // Cut short before its sync, so no step, and no write, followed it.
        static_cast<void>(layer.removeJournal(std::move(journal)));
        continue;
      case HeaderRead::Outcome::Damaged:
        continue;  // whose it is cannot be told: it is left as it is
      case HeaderRead::Outcome::Unreadable:
        ownLeft = true;  // it may be the target's own
        continue;
    }
    const std::optional<JournalHeader>& header = read.header;
    const bool own = target.existing && header->volume == target.existing->volume &&
                     header->index == target.existing->index;
    if (recoverJournal(layer, own ? &target : nullptr, std::move(journal), *header, transform) ==
            Recovery::Left &&
        own) {
      ownLeft = true;
    }
  }
  return !ownLeft;
}

}  // namespace byteshift::files
