#pragma once
// The text source of a text table: UTF-8 lines "id<TAB>sound<TAB>text", with
// "\n", "\t" and "\\" standing for a line feed, a tab and a backslash. Empty
// lines are skipped; a carriage return before a line end is dropped.
#include "host/Types.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Builds the text-table file from a source; false with a message naming the
// line on a bad source (a bad id, a repeated id, a bad escape, a string too
// long, text that is not UTF-8).
bool BuildTextTable(std::istream& source, std::vector<u8>& file, std::string& error);

// Writes a text-table file's entries as source lines, ids ascending.
bool DumpTextTable(const std::vector<u8>& file, std::ostream& out, std::string& error);
