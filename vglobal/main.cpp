/*
 * Runs VGLOBAL through VglobalMain; the quoted command's own exit status is not passed on.
 */
#include "vglobal/vglobal.h"

int main(int argc, char** argv) { return VglobalMain(argc, argv); }
