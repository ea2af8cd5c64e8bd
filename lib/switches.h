#pragma once
// Command-line switches as setting lines.

// Applies parameters first+1 to last as switches.
void ApplySwitches(int firstSwitch, int lastSwitch);
