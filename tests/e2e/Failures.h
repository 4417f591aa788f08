#pragma once
// The trace lines of failed loads, and the ones the sample game causes on
// purpose.
#include <string>
#include <vector>

namespace e2e
{
// The lines of `log` that tell of a failure: the engine's "Erreur" lines
// and the script errors.
std::vector<std::string> FailureLines(const std::string& log);
// Those of them that the sample game does not cause on purpose; `expected`
// holds texts of lines a test causes itself.
std::vector<std::string> UnexpectedFailures(const std::string& log, const std::vector<std::string>& expected = {});
// The distinct lines with their counts, at most `count` of them, for a
// message.
std::string Lines(const std::vector<std::string>& lines, std::size_t count = 40);
} // namespace e2e
