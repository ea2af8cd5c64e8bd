#pragma once
// VASK as a function: the executable's main and the fuzzer call it alike.

// One whole run from fresh state; ends the program (it does not return).
int VaskMain(int argc, char** argv);
