// The size of the terminal behind standard output.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console/console.h"

namespace dos {

bool TerminalSize(int& columns, int& rows) {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

}  // namespace dos
