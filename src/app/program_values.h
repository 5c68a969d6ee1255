#pragma once

#include "ui/bytes.h"
#include "ui/secret_text.h"

namespace byteshift {

// The values that live for the whole run. They start empty.
struct ProgramValues {
  SecretText lastPassword;
  Bytes lastEncryptedContents;
};

// Releases the program-wide values when the program ends.
void exitRoutine(ProgramValues& values);

}  // namespace byteshift
