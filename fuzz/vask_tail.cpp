// VASK's reading of its command tail (question and responses) over argument
// lists, run as a script runs it: keys from an empty input, so every run
// ends, with an answer or without one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vask/vask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vt_fuzz::Prepare();
  vt_fuzz::ResetLibrary();
  vt_fuzz::RunMain(VaskMain, vt_fuzz::Pieces(data, size, 12));
  return 0;
}
