#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "files/file_layer.h"

namespace byteshift::files {

// Which results of a layer's calls are failures with a reason of the
// platform's: not a name taken, nor a kind of temp the disk lacks, which the
// engine goes on from.
inline bool failedCall(bool done) { return !done; }
template <typename T>
bool failedCall(const std::optional<T>& result) {
  return !result;
}
template <typename T>
bool failedCall(const std::unique_ptr<T>& result) {
  return !result;
}
inline bool failedCall(TempMade made) { return made == TempMade::Failed; }
inline bool failedCall(const FileLayer::MadeTemp& made) { return failedCall(made.result); }
inline bool failedCall(const FileLayer::MadeJournal& made) { return failedCall(made.result); }
inline bool failedCall(const FileLayer::OpenedToRead& opened) {
  return opened.status != ReadStatus::Complete;
}

// Notes the reason of a failed call, as the platform's error tells it
// (reasonNow reads it at once, before anything else can change it), and
// hands the result on.
template <typename Result, typename ReasonNow>
Result noted(FirstFailure& failures, Result result, ReasonNow reasonNow) {
  if (failedCall(result)) {
    failures.note(reasonNow());
  }
  return result;
}

// A hold refused because another program has the file is InUse whatever the
// error; one the platform cannot take at all is no failure.
template <typename ReasonNow>
FileLayer::HeldOff noted(FirstFailure& failures, FileLayer::HeldOff held, ReasonNow reasonNow) {
  if (held.result == OthersKept::InUse) {
    failures.note(FailureReason::InUse);
  } else if (held.result == OthersKept::Failed) {
    failures.note(reasonNow());
  }
  return held;
}

}  // namespace byteshift::files
