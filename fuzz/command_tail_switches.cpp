// VGLOBAL's own reader of its command tail (switches, then the quoted
// command) over argument lists. The interpreter is /bin/true, so whatever
// command the input makes, nothing runs but that.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vglobal/vglobal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("COMSPEC", "/bin/true", 1);
  vt_fuzz::Prepare();
  vt_fuzz::ResetLibrary();
  vt_fuzz::RunMain(VglobalMain, vt_fuzz::Pieces(data, size, 12));
  return 0;
}
