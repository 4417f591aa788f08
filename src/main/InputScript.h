#pragma once
// The test input player: a hook for the end-to-end tests, kept out of normal
// play. When the environment variable HALCYTE_INPUT_SCRIPT names a file, the
// program reads that script at start and plays it, one step per scheduler
// step, by pushing keyboard, mouse and window events into SDL's queue, where
// the input devices and the window's message loop find them as they find the
// player's own. Without the variable nothing of it runs.
//
// The script: one command a line, blanks between words; a line whose first
// word starts with '#' is a comment.
//   frames N           wait N scheduler steps
//   wait MS            wait MS milliseconds of real time
//   timeout MS         the bound of each following until / untillua (5000)
//   until TEXT         wait until the trace (report.log) holds TEXT after the
//                      place the previous until matched
//   untillua EXPR      wait until the Lua expression is true (not nil, not 0)
//   key NAME           press and release a key (SDL scan code names, in
//                      their case: "A", "Escape", "Return", "F4", "Left Alt",
//                      "Space", "Left" (the arrow) ...; "left" is no key)
//   down NAME, up NAME press, release a key (the mouse buttons: press and
//                      release)
//   type TEXT          press and release the key of each letter (a small
//                      one's capital), digit, blank
//   move DX DY         a relative mouse motion
//   moveto X Y         the cursor to (X, Y) in screen pixels
//   press [B], release [B], click [B]    mouse button B: left (the default),
//                      right or middle
//   wheel N            N notches of the wheel (up positive)
//   random N SEED      N steps of random motion, clicks and keys (never Alt,
//                      never F4), every key and button let go at the end
//   close              the window's close button
//   quit               the desktop's request to end the program
//   lua CODE           runs CODE in the game's script state
//   closemark TEXT     TEXT goes to standard output when the script state
//                      is closed (a finalizer of the engine's: scripts can
//                      set none)
//   budget MS          the time budget of each engine call into the scripts
//                      from now on (10000 at start), so that a script that
//                      never returns need not be waited for that long
//   check EXPR         a Lua expression that must be true
//   log TEXT           writes TEXT to the trace
//   shot FILE          writes the last presented frame as a binary PPM
// A command that fails (an unknown one, whose line lists the commands; a
// key name that is no key's; an until that timed out, a check that is
// false, a frame that cannot be read) traces "Input script: line N: ..."
// and ends the program with the exit code 3 through the quit function.
// README.md's "Playing it from an input script" lists the commands too.
// At the end of the script the trace gets "Input script: end" and the game
// runs on as the script left it.

// Reads the script named by HALCYTE_INPUT_SCRIPT and queues its player on the
// scheduler. Nothing when the variable is unset or empty; a script that does
// not open ends the process with the exit code 3.
void StartInputScriptFromEnvironment();
