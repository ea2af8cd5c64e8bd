/*
 * Passes the arguments to VfindMain, whose run finishes through dos::EndProgram.
 */
#include "vfind/vfind.h"

int main(int argc, char** argv) { return VfindMain(argc, argv); }
