#pragma once
// VDELBUT as a function: the executable's main and the tests call it alike;
// and its own rule of which files are kept, which the tests and the fuzzer
// check against the directory search.
#include "lib/settings.h"

// One whole run from fresh state; ends the program (it does not return).
int VdelbutMain(int argc, char** argv);

// True when the name is one of the files to keep. The program's own rule,
// byte for byte on the upper-case texts: the directory search is never asked
// which file is kept.
bool MatchMask(const Text& mask, const Text& name);
// True when the entry is one of the files to keep: by the name the search
// shows, or by its plain name where that name is an alias's because a case
// twin claimed it (`readme.txt` beside `README.TXT`), so that no file goes
// merely because another one differs from it in case.
bool KeepsEntry(const Text& mask, const Text& name, const Text& ownName);
