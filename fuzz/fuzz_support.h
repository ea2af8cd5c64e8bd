#pragma once
// What every fuzz target shares: the program's end turned into an exception
// (an error exit is an expected outcome, not a crash), drive C mapped onto a
// scratch directory so that report files land there, and the screen sent to
// /dev/null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt_fuzz {

struct ProgramEnded {
  int exitCode;
};

// Once per process: scratch drive, end hook, quiet screen.
void Prepare();

// The library's state back at its start (settings, exclusions, report file,
// paging count), so that one input cannot steer the next.
void ResetLibrary();

// Runs a program's main (compiled in under another name) with these
// parameters, its end tolerated.
void RunMain(int (*programMain)(int, char**), std::vector<std::string> parameters);

// Splits fuzz input at NUL bytes, at most `limit` pieces.
std::vector<std::string> Pieces(const std::uint8_t* data, std::size_t size, std::size_t limit);

// Runs an action that may end the program.
template <typename Action>
void Tolerating(Action action) {
  try {
    action();
  } catch (const ProgramEnded&) {
  }
}

}  // namespace vt_fuzz
