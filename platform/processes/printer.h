#pragma once
// LPT1: VPRINTER names a host file or device (written to the end), or
// "|command" for a pipe through /bin/sh; unset it is "|lp -s". Opened at the
// first write. Texts are code page 437, sent as UTF-8 with CR LF line ends.
#include <string_view>

namespace dos {

// Opens LPT1 unless it is open (the writes open it too): the caller can tell
// a printer that cannot be opened from one that fails to print.
int PrinterOpen();
int PrinterWrite(std::string_view text);
int PrinterWriteLine(std::string_view text);
int PrinterFormFeed();
// Closes the device or pipe (waiting for the command); called by EndProgram.
int PrinterClose();

}  // namespace dos
