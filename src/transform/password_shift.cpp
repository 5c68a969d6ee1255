#include "transform/password_shift.h"

#include "text/utf8.h"
#include "transform/gbk_codec.h"

namespace byteshift {

std::uint64_t passwordShift(std::string_view utf8Password) {
  std::uint64_t total = 0;
  while (!utf8Password.empty()) {
    const text::Utf8Step step = text::nextUtf8Step(utf8Password);
    const std::size_t encoded = step.codePoint ? gbkEncodedLength(*step.codePoint) : 0;
    total += encoded == 0 ? 1 : encoded;
    utf8Password.remove_prefix(step.length);
  }
  return total;
}

}  // namespace byteshift
