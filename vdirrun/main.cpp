/*
 * Hands the command line to VdirrunMain, which builds fresh state each call.
 */
#include "vdirrun/vdirrun.h"

int main(int argc, char** argv) { return VdirrunMain(argc, argv); }
