#pragma once
// Directory changes and the exclusion test.
#include "lib/settings.h"

void ChangeDirectory(const Text& path);
bool IsExcluded(const Text& directory);
