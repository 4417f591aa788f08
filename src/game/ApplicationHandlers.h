#pragma once
// The game's three process callbacks, installed into the platform's start,
// stop and error holders during static initialisation.
#include <exception>

class CApplication;

// COM start-up, one second's wait, then the game's initialisation; a
// failure is traced and quits with code 1.
void OnApplicationStart(CApplication& application);
// Deletes the engine singleton, waits one second, releases COM.
void OnApplicationStop(CApplication& application);
// Writes the exception's text to the trace (as text, never as a format).
// Lua's panic (an error outside every protected run) then ends the process
// with code 1.
void OnApplicationError(std::exception& error);

// Builds the game. Returns false when any step fails.
bool InitializeGame();

// Wraps the three callbacks and installs them: start, stop, error.
void RegisterApplicationHandlers();
