/*
 * Runs VREP through VrepMain, which ends a finished walk with 1 if copies stayed unreplaced.
 */
#include "vrep/vrep.h"

int main(int argc, char** argv) { return VrepMain(argc, argv); }
