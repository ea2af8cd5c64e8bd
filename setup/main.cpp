/*
 * Passes the program's arguments to SetupMain, whose result becomes the exit status.
 */
#include "setup/setup.h"

int main(int argc, char** argv) { return SetupMain(argc, argv); }
