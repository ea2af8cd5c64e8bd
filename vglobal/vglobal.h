#pragma once
// VGLOBAL as a function: the executable's main and the fuzzer call it alike.

// One whole run from fresh state; ends the program (it does not return).
int VglobalMain(int argc, char** argv);
