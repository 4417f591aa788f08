#pragma once
// The hdata commands, callable in-process:
//   hdata pack DIR ARCHIVE [--compress]
//   hdata list ARCHIVE
//   hdata extract ARCHIVE NAME [OUT]
//   hdata strings-build SOURCE OUT
//   hdata strings-dump FILE
//   hdata level-build SOURCE OUT
//   hdata level-dump FILE
//   hdata db-build SOURCE OUT
// Returns the exit code: 0 done, 1 failed, 2 bad usage.
#include <ostream>

int RunHdata(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
