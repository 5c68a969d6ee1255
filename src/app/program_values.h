#pragma once

#include "ui/secret_text.h"

namespace byteshift {

// The values that live for the whole run. They start empty. No file's
// contents are among them: a rewrite streams the file and keeps none of it.
struct ProgramValues {
  SecretText lastPassword;
};

// Releases the program-wide values when the program ends.
void exitRoutine(ProgramValues& values);

}  // namespace byteshift
