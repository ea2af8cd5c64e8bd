#pragma once
// The directory tree walker that VFIND, VDUPS, VREP and VGLOBAL build in.
//
// A walking program keeps one `Walk` in its run's state: it names its own
// VisitDirectory, the mask, and the start path, gives the directory counter
// its start value, and reads the counter back for its totals. The walker
// borrows all of it for the duration of a walk.
#include <cstdint>
#include <functional>

#include "lib/settings.h"

// A program's work in one directory. Called with that directory current; it
// must leave it current, because the walker then searches it for
// subdirectories. That search sees what the visit changed through the
// platform or by a program it started (a directory removed or renamed), but
// a directory made after the walk began is not walked, wherever it was made
// (VGLOBAL's `mkdir -p a/a` makes one below a directory still to come): the
// walk goes over the tree as it stood. That is the directory's birth time
// where the file system records one; where it records none, only a
// directory the visit made in the directory it visits is known as new. The
// search takes the visit's own look at the directory when nothing of the
// kind happened moments before.
using VisitDirectoryFunction = std::function<void(const Text& directory, const Text& mask)>;

struct Walk {
  VisitDirectoryFunction visitDirectory = nullptr;
  // Where the walk starts (drive and absolute path, "C:\" for a root). The
  // all-drives loop replaces it with the root of each drive it walks.
  Text startPath;
  // Passed through unchanged to visitDirectory.
  Text mask;
  // The directories-searched figure. The program gives it its start value
  // (0 or 1) before the walk.
  std::int64_t directories = 0;
  // The visit asks size, date and attributes of the entries the mask
  // matches (VFIND lists them, VDUPS keeps them for repeated names): the
  // directories read ahead come with them. It also says that the visit
  // changes nothing in the tree: what was read ahead is then listed and
  // entered as it was read (docs/platform.md, Read-ahead).
  bool visitListsMatchDetails = false;
  // When the walk began (dos::MomentNow), set by its first directory.
  std::int64_t began = 0;
};

// Visits `directory` and then, in the order the directory search returns
// them, every subdirectory below it (pre-order). Skips excluded directories
// and everything below them, asks first when Question is on, and never
// descends into a symbolic link to a directory. A start directory that cannot
// be entered ends the program. `directory` is `walk.startPath`: below it the
// walk comes back to each parent, in it the walk stays where the last
// subdirectory's walk ended.
void TreeWalk(Walk& walk, const Text& directory);

// True when the directory's own visit is to be made: always with Question
// off; otherwise the user's Y or S (S also stops the questions), false for N.
bool AskEnterDirectory(const Text& directory);

// Walks the root of the start path's drive and of every drive after it in
// letter order, until the second drive whose root cannot be entered. A
// directory that is the root of another drive this loop walks (a drive
// mapped inside another) is counted where it is found but walked only as its
// own drive.
void WalkAllDrives(Walk& walk);

// The three modes of a search: every drive with AllDrives, the tree below
// the start path with SubDirectories, else the start directory alone
// (counted as one directory searched).
void RunSearchMode(Walk& walk);
