/*
 * Forwards the arguments to VdupsMain, which sets the memory-shortage report before running.
 */
#include "vdups/vdups.h"

int main(int argc, char** argv) { return VdupsMain(argc, argv); }
