#pragma once
// A target says that the input in hand was read by what it fuzzes (a file
// loaded, a stream decoded, a scene set up): the check of its seeds at
// start-up counts on it (SeedCheck.cpp).
void FuzzInputRead();

// The target's own set-up before its seeds are checked, when it has one.
void FuzzSetUp();
