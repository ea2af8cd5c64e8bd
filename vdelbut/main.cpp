/*
 * Passes the arguments to VdelbutMain, where a completed run ends with exit code 0.
 */
#include "vdelbut/vdelbut.h"

int main(int argc, char** argv) { return VdelbutMain(argc, argv); }
