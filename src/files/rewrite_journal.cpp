#include "files/rewrite_journal.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace byteshift::files {
namespace {

constexpr std::array<std::uint8_t, 8> kHeaderMagic{'B', 'S', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::array<std::uint8_t, 8> kStepMagic{'B', 'S', 'S', 'T', 'E', 'P', '0', '1'};
constexpr std::string_view kNameStart = "byteshift-";
constexpr std::string_view kNameEnd = ".journal";
constexpr std::string_view kNameLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kNameRandom = 10;
// Steps begin on a page of their own, so a torn header write never tears one.
constexpr std::uint64_t kSlotAlignment = 4096;
// A path longer than any platform's is no header's.
constexpr std::uint64_t kLongestPath = 1u << 20;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;

std::uint64_t rotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// Little-endian on every system, so that a journal reads the same
// anywhere; one load where the processor is little-endian itself, since the
// checks go over every byte of the file twice.
std::uint64_t load64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

std::uint64_t mixLane(std::uint64_t lane, std::uint64_t word) {
  return rotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t finish(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  return hash ^ (hash >> 32);
}

// Four lanes keep the multiplications independent, so the check keeps up
// with the disk; each its own variable, so that the compiler keeps them in
// registers (as an array they went through memory, at a quarter the speed).
std::uint64_t checkOf(std::uint64_t seed, std::span<const std::uint8_t> bytes) {
  std::uint64_t lane0 = seed + kPrime1 + kPrime2;
  std::uint64_t lane1 = seed + kPrime2;
  std::uint64_t lane2 = seed;
  std::uint64_t lane3 = seed - kPrime1;
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* const block = bytes.data() + at;
    lane0 = mixLane(lane0, load64(block));
    lane1 = mixLane(lane1, load64(block + 8));
    lane2 = mixLane(lane2, load64(block + 16));
    lane3 = mixLane(lane3, load64(block + 24));
  }
  std::uint64_t hash =
      rotateLeft(lane0, 1) + rotateLeft(lane1, 7) + rotateLeft(lane2, 12) + rotateLeft(lane3, 18);
  hash += bytes.size();
  for (; at + 8 <= bytes.size(); at += 8) {
    hash = rotateLeft(hash ^ mixLane(0, load64(bytes.data() + at)), 27) * kPrime1 + kPrime3;
  }
  for (; at < bytes.size(); ++at) {
    hash = rotateLeft(hash ^ (bytes[at] * kPrime3), 11) * kPrime1;
  }
  return finish(hash);
}

class Writer {
 public:
  void bytes(std::span<const std::uint8_t> more) {
    out_.insert(out_.end(), more.begin(), more.end());
  }
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  Bytes& out() { return out_; }

 private:
  Bytes out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool has(std::size_t count) const { return in_.size() - at_ >= count; }
  std::span<const std::uint8_t> bytes(std::size_t count) {
    const std::span<const std::uint8_t> part = in_.subspan(at_, count);
    at_ += count;
    return part;
  }
  std::uint64_t u64() {
    const std::uint64_t value = load64(in_.data() + at_);
    at_ += 8;
    return value;
  }
  std::size_t offset() const { return at_; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

template <std::size_t N>
bool startsWith(Reader& reader, const std::array<std::uint8_t, N>& magic) {
  const std::span<const std::uint8_t> found = reader.bytes(N);
  return std::equal(found.begin(), found.end(), magic.begin());
}

}  // namespace

std::string journalName(std::span<const std::uint8_t, 10> random) {
  std::string name(kNameStart);
  for (const std::uint8_t byte : random) {
    name += kNameLetters[byte % kNameLetters.size()];
  }
  return name += kNameEnd;
}

bool isJournalName(std::string_view name) {
  if (name.size() != kNameStart.size() + kNameRandom + kNameEnd.size() ||
      !name.starts_with(kNameStart) || !name.ends_with(kNameEnd)) {
    return false;
  }
  const std::string_view random = name.substr(kNameStart.size(), kNameRandom);
  return random.find_first_not_of(kNameLetters) == std::string_view::npos;
}

Bytes encodeJournalHeader(const JournalHeader& header) {
  Writer writer;
  writer.bytes(kHeaderMagic);
  writer.bytes(header.token);
  writer.u64(header.volume);
  writer.u64(header.index);
  writer.u64(header.size);
  writer.u64(header.amount);
  writer.u64(header.chunkSize);
  writer.u64(header.path.size());
  writer.bytes({reinterpret_cast<const std::uint8_t*>(header.path.data()), header.path.size()});
  writer.u64(checkOf(0, writer.out()));
  return std::move(writer.out());
}

std::optional<std::uint64_t> journalPathLength(std::span<const std::uint8_t> start) {
  Reader reader(start);
  if (!reader.has(kJournalHeaderStart) || !startsWith(reader, kHeaderMagic)) {
    return std::nullopt;
  }
  static_cast<void>(reader.bytes(kJournalHeaderStart - 16));
  const std::uint64_t length = reader.u64();
  return length <= kLongestPath ? std::optional(length) : std::nullopt;
}

std::uint64_t journalHeaderLength(const JournalHeader& header) {
  return kJournalHeaderStart + header.path.size() + 8;
}

std::optional<JournalHeader> decodeJournalHeader(std::span<const std::uint8_t> bytes) {
  const std::optional<std::uint64_t> pathLength = journalPathLength(bytes);
  if (!pathLength || bytes.size() != kJournalHeaderStart + *pathLength + 8) {
    return std::nullopt;
  }
  Reader reader(bytes);
  static_cast<void>(reader.bytes(kHeaderMagic.size()));
  JournalHeader header;
  const std::span<const std::uint8_t> token = reader.bytes(kJournalTokenLength);
  std::copy(token.begin(), token.end(), header.token.begin());
  header.volume = reader.u64();
  header.index = reader.u64();
  header.size = reader.u64();
  const std::uint64_t amount = reader.u64();
  header.chunkSize = reader.u64();
  static_cast<void>(reader.u64());
  const std::span<const std::uint8_t> path = reader.bytes(static_cast<std::size_t>(*pathLength));
  header.path.assign(path.begin(), path.end());
  const std::size_t checked = reader.offset();
  if (reader.u64() != checkOf(0, bytes.first(checked)) || amount > 0xff || header.chunkSize == 0 ||
      header.chunkSize > (std::uint64_t{1} << 30)) {
    return std::nullopt;
  }
  header.amount = static_cast<std::uint8_t>(amount);
  return header;
}

std::uint64_t journalSlotOffset(const JournalHeader& header, std::uint64_t sequence) {
  const std::uint64_t first =
      (journalHeaderLength(header) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
  const std::uint64_t slot =
      (kJournalStepHead + sectorChecksLength(header.chunkSize, journalSector(header.chunkSize)) +
       kSlotAlignment - 1) /
      kSlotAlignment * kSlotAlignment;
  return first + (sequence % 2) * slot;
}

std::size_t journalSector(std::uint64_t chunkSize) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, kJournalSector));
}

std::size_t sectorsIn(std::uint64_t length, std::size_t sector) {
  return static_cast<std::size_t>((length + sector - 1) / sector);
}

void encodeSectorChecks(const SectorChecks& checks, std::span<std::uint8_t> out) {
  std::size_t at = 0;
  for (const std::span<const std::uint64_t> half : {checks.before, checks.after}) {
    for (const std::uint64_t check : half) {
      for (int i = 0; i < 8; ++i) {
        out[at++] = static_cast<std::uint8_t>(check >> (8 * i));
      }
    }
  }
}

void decodeSectorChecks(std::span<const std::uint8_t> in, std::span<std::uint64_t> before,
                        std::span<std::uint64_t> after) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    before[i] = load64(in.data() + 8 * i);
    after[i] = load64(in.data() + 8 * (before.size() + i));
  }
}

std::uint64_t checkOfSectorChecks(std::span<const std::uint8_t> encoded) {
  return checkOf(kPrime2, encoded);
}

std::uint64_t checkSectors(std::uint64_t at, std::span<const std::uint8_t> chunk,
                           std::size_t sector, std::span<std::uint64_t> checks) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i * sector < chunk.size(); ++i) {
    const std::size_t from = i * sector;
    checks[i] = sectorCheck(at + from, chunk.subspan(from, std::min(sector, chunk.size() - from)));
    sum += checks[i];
  }
  return sum;
}

std::array<std::uint8_t, kJournalStepHead> encodeJournalStep(const JournalStep& step,
                                                             const JournalToken& token) {
  Writer writer;
  writer.bytes(kStepMagic);
  writer.u64(step.sequence);
  writer.u64(step.prefix);
  writer.u64(step.at);
  writer.u64(step.length);
  writer.u64(step.sumBefore);
  writer.u64(step.checksCheck);
  writer.u64(checkOf(checkOf(0, token), writer.out()));
  std::array<std::uint8_t, kJournalStepHead> head{};
  std::copy(writer.out().begin(), writer.out().end(), head.begin());
  return head;
}

std::optional<JournalStep> decodeJournalStep(std::span<const std::uint8_t> head,
                                             const JournalHeader& header) {
  Reader reader(head);
  if (!reader.has(kJournalStepHead) || !startsWith(reader, kStepMagic)) {
    return std::nullopt;
  }
  JournalStep step;
  step.sequence = reader.u64();
  step.prefix = reader.u64();
  step.at = reader.u64();
  step.length = reader.u64();
  step.sumBefore = reader.u64();
  step.checksCheck = reader.u64();
  const std::size_t checked = reader.offset();
  if (reader.u64() != checkOf(checkOf(0, header.token), head.first(checked))) {
    return std::nullopt;
  }
  const bool fits = step.length > 0 && step.length <= header.chunkSize &&
                    header.chunkSize % journalSector(header.chunkSize) == 0 &&
                    step.at % header.chunkSize == 0 && step.at <= header.size &&
                    step.length <= header.size - step.at && step.prefix <= header.size;
  const bool forwardOrBack = step.at == step.prefix || step.at + step.length == step.prefix;
  return fits && forwardOrBack ? std::optional(step) : std::nullopt;
}

std::uint64_t sectorCheck(std::uint64_t at, std::span<const std::uint8_t> bytes) {
  return checkOf(at * kPrime3 + 1, bytes);
}

}  // namespace byteshift::files
