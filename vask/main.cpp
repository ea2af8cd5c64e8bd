/*
 * Passes the arguments to VaskMain, which ends the process itself instead of returning here.
 */
#include "vask/vask.h"

int main(int argc, char** argv) { return VaskMain(argc, argv); }
