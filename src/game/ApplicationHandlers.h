#pragma once
// The game's three process callbacks, installed into the platform's start,
// stop and error holders during static initialisation.
#include <exception>

class CApplication;

// COM start-up, one second's wait, the game folder claimed, then the
// game's initialisation; a failure is traced and quits with code 1.
void OnApplicationStart(CApplication& application);
// Deletes the engine singleton, waits one second, releases COM.
void OnApplicationStop(CApplication& application);
// Writes the exception's text to the trace (as text, never as a format).
// Lua's panic (an error outside every protected run) then ends the process
// with code 1.
void OnApplicationError(std::exception& error);

// Builds the game. Returns false when any step fails.
bool InitializeGame();

// One game process a game folder: a second start on a folder in use would
// write the same settings, player folders and saves as the first, so it is
// refused. The claim is a lock on "halcyte.lock" in the program's folder
// (beside config.ini), held to the end of the process; the kernel gives it
// back when the process ends, a crash included, so no player is ever
// locked out. False only when another process holds it; a folder where no
// lock file can be made (a read-only install) is not claimed, and the
// start goes on. A second call in the same process keeps its claim.
bool ClaimGameFolder();

// Wraps the three callbacks and installs them: start, stop, error.
void RegisterApplicationHandlers();
