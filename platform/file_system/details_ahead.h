#pragma once
// The size, date and attributes of the files a search of one large directory
// shows, fetched by a worker thread a little ahead of the search, so that a
// program that lists and changes file after file (VDELBUT deleting) waits on
// the host for its change alone.
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos {

struct NameTable;

// What the worker found for one entry: its stat (without following a link
// where the listing showed none) and its attribute byte.
struct FetchedDetails {
  struct stat st {};
  std::uint8_t attributes = 0;
};

class DetailsAhead {
 public:
  // Entries of fewer files than this are fetched by the search itself: a
  // thread costs more than it saves.
  static constexpr std::size_t kFewestEntries = 256;

  // A worker for the entries of `table`, a listing of the directory
  // `directoryFd` holds, from `first` on; null where no worker may be
  // started (VTHREADS=1, few descriptors, a thread the system refuses, or
  // too few entries left). The descriptor is the caller's: the worker takes
  // one of its own.
  static std::unique_ptr<DetailsAhead> Start(int directoryFd, std::shared_ptr<const NameTable> table,
                                             std::size_t first);
  ~DetailsAhead();
  DetailsAhead(const DetailsAhead&) = delete;
  DetailsAhead& operator=(const DetailsAhead&) = delete;

  // The search is at entry `index` now, never to come back before it: the
  // worker may go on up to a ring's length past it.
  void Reached(std::size_t index);
  // The details of entry `index` (the one last Reached) when the worker
  // fetched them moments ago with no change of ours since; false when it
  // has not got there, or they may no longer hold: the search fetches them
  // itself.
  bool Take(std::size_t index, FetchedDetails& out) const;
  // The hidden, system and archive bits of entry `index` (the one last
  // Reached), as its line shows them, when the worker read them moments ago
  // and nothing of ours happened since but deletions of other names
  // (StoredBitsTakenThenStillHold): the bits of a file still listed, which
  // a deletion elsewhere does not change. False where the fetch failed or
  // found a directory: the search reads them itself. For the line only.
  bool TakeStoredBits(std::size_t index, std::uint8_t& bits) const;

 private:
  // How far the worker runs ahead: a few milliseconds of the slowest change
  // a program makes per file, a few kilobytes of memory.
  static constexpr std::size_t kRing = 512;
  struct Slot {
    std::size_t index = SIZE_MAX;  // the entry it holds now
    bool fetched = false;          // false: the stat failed (the search asks itself)
    FetchedDetails details;
    std::uint64_t generation = 0;    // our change counts before the fetch
    std::uint64_t entryChanges = 0;
    std::uint64_t changesButNameDeletions = 0;
    struct timespec fetchedAt {};    // CLOCK_MONOTONIC_COARSE
  };

  DetailsAhead() = default;
  static void* Run(void* self);
  void Work();

  int fd_ = -1;  // the worker's own descriptor of the directory
  std::shared_ptr<const NameTable> table_;
  std::unique_ptr<Slot[]> ring_;
  std::size_t first_ = 0;
  // The entries before `done_` are in the ring or passed over; the search is
  // at `reached_`; the worker, when it waits for room, sleeps on `reached_`
  // until it reaches `resumeAt_`.
  std::atomic<std::size_t> done_{0};
  std::atomic<std::size_t> reached_{0};
  std::atomic<std::size_t> resumeAt_{0};
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  pthread_t worker_{};
};

}  // namespace dos
