#pragma once
// VREP as a function, as every program of the suite is one.

// One whole run from fresh state; ends the program (it does not return).
int VrepMain(int argc, char** argv);
