#pragma once
// What the walk takes from the read-ahead (read_ahead.cpp), and what it
// hands back to it.

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace dos {

struct DirHandle;
struct NameTable;
struct TableEntry;

// What was read ahead of directory `entry` of `parent`: its descriptor
// (opened as the walk would open it), its stat taken now, and its table
// when that is still fresh by the rule of a cached one. Waits for one being
// read. False when there is none: the caller opens it itself.
struct ReadAheadDirectory {
  int fd = -1;
  struct stat st {};
  std::int64_t born = std::numeric_limits<std::int64_t>::min();  // the worker's, with its stat of `fd`
  std::shared_ptr<NameTable> table;  // null when stale or unreadable
  // Taken as it was read, for a walk whose visits change nothing (they
  // list the matches' details: VFIND, VDUPS), moments ago and with nothing
  // of ours since: it may be entered as the directory its parent's listing
  // showed, without a look at the parent now.
  bool asRead = false;
};
bool TakeReadAhead(const DirHandle& parent, const TableEntry& entry, ReadAheadDirectory& taken);
// Ends the workers and drops what they read (before the drives are set up
// again, and at exit).
void StopReadAhead();
// Whether worker threads may help (not with VTHREADS=1, nor with few
// descriptors): the read-ahead's rule, for the other workers too.
bool WorkersAllowed();
// A directory descriptor, and a table, that the walk's thread is done with:
// closed and freed by the workers while they run, else at once. Only a
// table that nothing else holds goes to them.
void RetireDescriptor(int fd);
void RetireTable(std::shared_ptr<const NameTable> table);

}  // namespace dos
