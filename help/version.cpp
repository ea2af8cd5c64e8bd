/*
 * Recognises an exact "--version" and builds the one-line answer from kSuiteVersion.
 */
#include "help/version.h"

bool AsksForVersion(std::string_view firstParameter) { return firstParameter == "--version"; }

std::string VersionText(std::string_view program) {
  return std::string(program) + " (Vantorelware) " + std::string(kSuiteVersion) + "\n";
}
