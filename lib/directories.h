#pragma once
// Directory changes and the exclusion test.
#include "lib/settings.h"

void ChangeDirectory(const Text& path);
bool IsExcluded(const Text& directory);

// Called with `directory` current: whether its entries can be read. One that
// may be entered but not read (mode 711) would list as empty; it gets the
// warning of a directory that may not be entered, and false.
bool CurrentDirectoryListable(const Text& directory);
// "WARNING: Access denied, directory skipped: " and the directory, in colour
// 12, on the screen only, counted as one line.
void WarnAccessDenied(const Text& directory);
