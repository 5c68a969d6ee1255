#pragma once

#include <cstdint>
#include <optional>

namespace byteshift {

// A time stamp on a toolkit's input clock: milliseconds in 32 bits that wrap
// every 49.7 days, as Windows' message times and X's server times do.
using InputTime = std::uint32_t;

// True when input stamped made came before the moment stamped at. Stamps
// wrap, so of two stamps the earlier is the one the other is less than half
// the clock ahead of.
constexpr bool madeBefore(InputTime made, InputTime at) {
  const InputTime ahead = at - made;
  return ahead != 0 && ahead < 0x80000000u;
}

// Which keys and clicks may answer a notice: only those made once it was on
// screen. A key pressed, or a click made, in a command's last moments was
// meant for the progress window; if it dismissed the notice, the user would
// see what looks like a cancel of a file that has in fact been rewritten.
class NoticeInput {
 public:
  // The notice is on screen from now on. at: now by the toolkit's input
  // clock, where the toolkit stamps its input. Only the first call counts.
  void onScreen(std::optional<InputTime> at) {
    if (!onScreen_) {
      onScreen_ = true;
      since_ = at;
    }
  }

  // Whether a key or click the toolkit hands the notice now answers it.
  // made: the input's own stamp, on the clock onScreen was given. Input
  // handed over before the notice is on screen never answers it. A toolkit
  // that hands input over in the order it was made needs no stamps; one that
  // may hand over late what was made before (input still on its way from the
  // window system) must give both.
  bool answers(std::optional<InputTime> made) const {
    if (!onScreen_) {
      return false;
    }
    return !(made && since_ && madeBefore(*made, *since_));
  }

 private:
  bool onScreen_ = false;
  std::optional<InputTime> since_;
};

}  // namespace byteshift
