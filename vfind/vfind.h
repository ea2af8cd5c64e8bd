#pragma once
// VFIND as a function: the executable's main and the tests call it alike.

// One whole run from fresh state; ends the program (it does not return).
int VfindMain(int argc, char** argv);
