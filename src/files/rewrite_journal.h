#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/bytes.h"

namespace byteshift::files {

// The journal of one in-place rewrite, as bytes. A header, written and
// synced before the file is touched, says which file it is and what is added
// to its bytes; then two slots take the steps in turn, so that a step torn by
// a power cut leaves the one before it whole. A step holds, for each sector
// of the chunk it writes, a check of the sector as it was and as it will be:
// a sector torn between the two is one or the other, and which it is tells
// how to put it back, since what is added is known. Every part carries a
// check of its own bytes and the journal's random token, so that a torn,
// stale or foreign part is never taken for a step (docs/RELIABILITY.md).

inline constexpr std::size_t kJournalTokenLength = 16;
using JournalToken = std::array<std::uint8_t, kJournalTokenLength>;

// A journal's name in the journals' folder: "byteshift-<10 random letters or
// digits>.journal", whatever the length of the file's own name.
std::string journalName(std::span<const std::uint8_t, 10> random);
bool isJournalName(std::string_view name);

struct JournalHeader {
  JournalToken token{};
  // The file as it was when the rewrite began.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  // What the rewrite adds to every byte, modulo 256.
  std::uint8_t amount = 0;
  // The steps' length; the last step of a file may be shorter.
  std::uint64_t chunkSize = 0;
  // The file's whole path in UTF-8, as the rewrite found it.
  std::string path;
};

// The bytes of the header before its path: what tells how long it is.
inline constexpr std::size_t kJournalHeaderStart = 72;

Bytes encodeJournalHeader(const JournalHeader& header);
// The path's length, from the header's first kJournalHeaderStart bytes, if
// they begin a header at all.
std::optional<std::uint64_t> journalPathLength(std::span<const std::uint8_t> start);
// The header, from all of its bytes, if they are whole.
std::optional<JournalHeader> decodeJournalHeader(std::span<const std::uint8_t> bytes);
std::uint64_t journalHeaderLength(const JournalHeader& header);

// One step. Before it, [0, prefix) of the file held its new bytes and the
// rest its old ones; it writes the chunk at `at`, of `length` bytes: forward
// when at is prefix, back when the chunk ends at prefix. sumBefore is the
// sum of sectorCheck over [0, prefix) before the step, so that a later
// command can tell the file still holds what the steps wrote.
struct JournalStep {
  std::uint64_t sequence = 0;
  std::uint64_t prefix = 0;
  std::uint64_t at = 0;
  std::uint64_t length = 0;
  std::uint64_t sumBefore = 0;
  // The check of the sector checks that follow the head.
  std::uint64_t checksCheck = 0;

  bool forward() const { return at == prefix; }
};

inline constexpr std::size_t kJournalStepHead = 64;

// The unit a disk writes whole, 512 bytes: a power cut leaves each one old
// or new. Steps of chunks smaller than that, as tests make, have one sector
// a chunk.
inline constexpr std::size_t kJournalSector = 512;
std::size_t journalSector(std::uint64_t chunkSize);

std::size_t sectorsIn(std::uint64_t length, std::size_t sector);

// What follows a step's head: for each sector of its chunk, its check before
// the step, then its check after it.
struct SectorChecks {
  std::span<const std::uint64_t> before;
  std::span<const std::uint64_t> after;
};

// The bytes of a step's checks, and the check of them.
void encodeSectorChecks(const SectorChecks& checks, std::span<std::uint8_t> out);
void decodeSectorChecks(std::span<const std::uint8_t> in, std::span<std::uint64_t> before,
                        std::span<std::uint64_t> after);
std::uint64_t checkOfSectorChecks(std::span<const std::uint8_t> encoded);
inline std::size_t sectorChecksLength(std::uint64_t length, std::size_t sector) {
  return 2 * 8 * sectorsIn(length, sector);
}

// Where the slot of a step of this sequence number begins.
std::uint64_t journalSlotOffset(const JournalHeader& header, std::uint64_t sequence);

std::array<std::uint8_t, kJournalStepHead> encodeJournalStep(const JournalStep& step,
                                                             const JournalToken& token);
// The step, if the head is whole, of this journal, and fits its file.
std::optional<JournalStep> decodeJournalStep(std::span<const std::uint8_t> head,
                                             const JournalHeader& header);

// A check of a sector's bytes at offset at: two sectors that differ in any
// byte, or in where they lie, have different checks but for a chance of one
// in 2^64.
std::uint64_t sectorCheck(std::uint64_t at, std::span<const std::uint8_t> bytes);

// The check of each sector of a chunk at offset at, into checks; their sum.
std::uint64_t checkSectors(std::uint64_t at, std::span<const std::uint8_t> chunk,
                           std::size_t sector, std::span<std::uint64_t> checks);

}  // namespace byteshift::files
