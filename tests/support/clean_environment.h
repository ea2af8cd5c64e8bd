#pragma once
// The environment that Run and ScreenSession give a program: the host's less
// the suite's own settings (VTOOLS, VDRIVES, VPRINTER) and NO_COLOR,
// VPRINTER=/dev/null, then the test's own entries.
#include <string>
#include <utility>
#include <vector>

namespace vt_test {

std::vector<std::string> CleanEnvironment(const std::vector<std::pair<std::string, std::string>>& extra,
                                          bool keepTerm);

// A monotonic clock for the runners' timeouts.
long long NowMilliseconds();

}  // namespace vt_test
