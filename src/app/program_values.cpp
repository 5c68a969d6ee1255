#include "app/program_values.h"

namespace byteshift {

void exitRoutine(ProgramValues& values) {
  values.lastPassword.clear();
  Bytes().swap(values.lastEncryptedContents);
}

}  // namespace byteshift
