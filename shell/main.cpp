/*
 * Hands the command line to VshellMain, which ends through QuitShell and never returns here.
 */
#include "shell/vshell.h"

int main(int argc, char** argv) { return VshellMain(argc, argv); }
