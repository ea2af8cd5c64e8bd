/*
 * Runs VFLAG through VflagMain, which exits with 1 after a refused attribute change.
 */
#include "vflag/vflag.h"

int main(int argc, char** argv) { return VflagMain(argc, argv); }
