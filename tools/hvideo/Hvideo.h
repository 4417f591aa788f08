#pragma once
// The hvideo commands, callable in-process (the usage text in Hvideo.cpp
// documents them and the formats):
//   hvideo encode OUT.hnm --codec ix|jp|xv --fps N [--sound IN.wav] [--quality Q] FRAME.png...
//   hvideo info IN.hnm
//   hvideo decode IN.hnm OUTDIR
// Returns the exit code: 0 done, 1 failed, with one line on `err` naming the
// fault (the usage alone, on `err`, when no command is given).
#include <ostream>

int RunHvideo(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
