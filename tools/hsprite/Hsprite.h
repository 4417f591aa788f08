#pragma once
// The hsprite commands, callable in-process; the usage text of Hsprite.cpp
// says what each takes. The files are those of FORMAT.md beside this file.
// Returns the exit code: 0 done, 1 failed (one line says why), 2 bad usage.
#include <ostream>

int RunHsprite(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
