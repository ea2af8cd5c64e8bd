#pragma once
// Command-line switches as setting lines.
#include "lib/settings.h"

// Applies parameters first+1 to last as switches. A parameter that is a
// Linux path read as a switch (/media/usb is the switch /M) is warned of,
// with how to type the path here; before the banner (`warnings` kHeld, the
// start-up) the warning waits for ShowHeldSwitchWarnings.
enum class SwitchWarnings { kShown, kHeld };
void ApplySwitches(int firstSwitch, int lastSwitch, SwitchWarnings warnings = SwitchWarnings::kShown);
void ShowHeldSwitchWarnings();

// Applies one switch text: upper case, its leading "/" already removed. Ends
// the program on an invalid option or attribute; `typed` is the parameter as
// typed, for the hint under the error where it is a Linux path. VGLOBAL's
// reader of the command tail calls it for each word, so both read the same
// toggle table.
void ApplySwitchText(const Text& switchText, const Text& typed = {});

// True when ApplySwitchText would take the text as a switch (a letter of the
// table, or + and - with R, H, A or S), without applying it.
bool IsSwitchText(const Text& switchText);
