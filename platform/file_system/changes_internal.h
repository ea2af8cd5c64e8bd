#pragma once
// The counts of our own changes to directories and entries, which tell a
// cached table or a kept stat whether it may still stand.

#include <time.h>

#include <cstdint>

namespace dos {

// Our own changes to directories (creating, deleting) make every cached
// table stale.
void DirectoriesChanged();
// Our own changes to entries (a file written, attributes set) make the stats
// kept in every table stale, but not the names. Both counts may be read on
// any thread.
void EntriesChanged();
// Our deletion of one listed name (DeleteListedEntry): every cached table is
// stale, as after DirectoriesChanged, but no other file's stored attributes
// changed with it (a hard link's inode keeps them), so it does not count
// among the changes CurrentChangesButNameDeletions counts.
void NameDeleted();
// EntriesChanged at the start of a change and again at its end: a table
// read on another thread while the change is under way has an older count
// than the end gives, so its stats are never taken for ones made after it.
class EntriesChanging {
 public:
  EntriesChanging() { EntriesChanged(); }
  ~EntriesChanging() { EntriesChanged(); }
  EntriesChanging(const EntriesChanging&) = delete;
  EntriesChanging& operator=(const EntriesChanging&) = delete;
};

// The count of our changes to directories now (a table read before one of
// them has an older one).
std::uint64_t CurrentGeneration();
// The count of our changes to entries now (a stat taken before one of them
// has an older one).
std::uint64_t CurrentEntryChanges();
// The count of our changes of every kind but NameDeleted.
std::uint64_t CurrentChangesButNameDeletions();
// Whether the stored bits (hidden, system, archive) read at `takenAt`, when
// that count was `changesButNameDeletions`, may stand for the line of a file
// still listed: moments ago, and nothing of ours since but deletions of other
// names. For what a line shows only, never for a decision.
bool StoredBitsTakenThenStillHold(std::uint64_t changesButNameDeletions, const struct timespec& takenAt);
// Whether a stat taken at `takenAt` (CLOCK_MONOTONIC_COARSE), when the counts
// were `generation` and `entryChanges`, may stand for one taken now: no
// change of ours since, and taken moments ago (a walk asks at once; a
// listing kept on the screen for a while is asked again).
bool StatsTakenThenStillHold(std::uint64_t generation, std::uint64_t entryChanges, const struct timespec& takenAt);

}  // namespace dos
