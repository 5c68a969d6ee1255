#include "app/program_values.h"

namespace byteshift {

void exitRoutine(ProgramValues& values) { values.lastPassword.clear(); }

}  // namespace byteshift
