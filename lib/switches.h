#pragma once
// Command-line switches as setting lines.
#include "lib/settings.h"

// Applies parameters first+1 to last as switches.
void ApplySwitches(int firstSwitch, int lastSwitch);

// Applies one switch text: upper case, its leading "/" already removed. Ends
// the program on an invalid option or attribute. VGLOBAL's reader of the
// command tail calls it for each word, so both read the same toggle table.
void ApplySwitchText(const Text& switchText);

// True when ApplySwitchText would take the text as a switch (a letter of the
// table, or + and - with R, H, A or S), without applying it.
bool IsSwitchText(const Text& switchText);
