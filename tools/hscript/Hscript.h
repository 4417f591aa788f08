#pragma once
// hscript, the script tool:
//   hscript check FILE...   loads each script through the Lua 4.0 layer
//                           without running it; a script that does not load
//                           prints FILE:LINE: message, and the status is 1.
//   hscript run ROOT SCRIPT the engine's script manager over the game folder
//                           ROOT (its INS\Install.ins when there is one,
//                           else every loose file as development data is
//                           laid out, under CMN\CMN\ ...) on the null host:
//                           the script (named as the game names it, e.g.
//                           "Scp\Test.scp") is loaded and its Initialize
//                           called; what it writes goes to standard output,
//                           the engine's trace to standard error; the status
//                           is 1 when the load or the Initialize fails.
//                           Scp\Global.scp is not run first (the game runs
//                           it before any other script; run on this bare
//                           core its save calls would all be traced as
//                           failing): the usage says so.
#include <ostream>

int RunHscript(int argc, char** argv, std::ostream& out, std::ostream& err);
