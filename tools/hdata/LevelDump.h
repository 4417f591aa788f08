#pragma once
// `hdata level-dump`: reads a level file through the engine's own readers
// (the file manager in direct mode at the file's folder, the level, decor,
// scene and ambiance readers and the item loader registry; scene scripts
// are not loaded) and writes it as the JSON of hdata/LevelSource.h, in file
// order.
#include <ostream>
#include <string>

// False for a file that does not open or does not read: `error` is then the
// innermost reader's trace line (or what kept the file from opening), and
// nothing is written.
bool DumpLevel(const std::string& path, std::ostream& out, std::string& error);
