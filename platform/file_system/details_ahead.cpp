// The worker that fetches the details of a search's files ahead of it. It
// reads the entries of the search's own table in the search's order and
// writes each one's stat and attribute byte into a ring; the search takes
// them from there as it comes to each entry. The ring is the only thing the
// two share: a slot is written only while the search is before it and read
// only once the worker is past it.
#include "platform/file_system/details_ahead.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <new>

#include "platform/file_system/attributes_internal.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

namespace {

constexpr std::size_t kWorkerStack = 128 * 1024;

}  // namespace

std::unique_ptr<DetailsAhead> DetailsAhead::Start(int directoryFd, std::shared_ptr<const NameTable> table,
                                                  std::size_t first) {
  if (directoryFd < 0 || !table || !WorkersAllowed()) return nullptr;
  std::size_t files = 0;
  for (std::size_t index = first; index < table->entries.size() && files < kFewestEntries; ++index)
    if (!table->entries[index].isDirectory) ++files;
  if (files < kFewestEntries) return nullptr;
  std::unique_ptr<DetailsAhead> ahead(new DetailsAhead);
  ahead->ring_ = std::make_unique<Slot[]>(kRing);
  ahead->table_ = std::move(table);
  ahead->first_ = first;
  ahead->done_ = first;
  ahead->reached_ = first;
  ahead->fd_ = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
  if (ahead->fd_ < 0) return nullptr;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  // Signals stay the main thread's: the console's handlers run there.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  ahead->started_ = pthread_create(&ahead->worker_, &attributes, Run, ahead.get()) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (!ahead->started_) return nullptr;
  return ahead;
}

DetailsAhead::~DetailsAhead() {
  if (started_) {
    stopping_.store(true);
    reached_.store(SIZE_MAX);
    reached_.notify_one();
    pthread_join(worker_, nullptr);
  }
  if (fd_ >= 0) close(fd_);
}

void DetailsAhead::Reached(std::size_t index) {
  reached_.store(index);
  if (sleeping_.load() && index >= resumeAt_.load()) reached_.notify_one();
}

bool DetailsAhead::Take(std::size_t index, FetchedDetails& out) const {
  if (index >= done_.load(std::memory_order_acquire)) return false;
  const Slot& slot = ring_[index % kRing];
  if (slot.index != index || !slot.fetched) return false;
  // Fetched before a change of ours, or long ago (the search waited): it
  // may no longer hold, as a stat kept with a table.
  if (!StatsTakenThenStillHold(slot.generation, slot.entryChanges, slot.fetchedAt)) return false;
  out = slot.details;
  return true;
}

bool DetailsAhead::TakeStoredBits(std::size_t index, std::uint8_t& bits) const {
  if (index >= done_.load(std::memory_order_acquire)) return false;
  const Slot& slot = ring_[index % kRing];
  if (slot.index != index || !slot.fetched || S_ISDIR(slot.details.st.st_mode)) return false;
  if (!StoredBitsTakenThenStillHold(slot.changesButNameDeletions, slot.fetchedAt)) return false;
  bits = slot.details.attributes & (kAttributeHidden | kAttributeSystem | kAttributeArchive);
  return true;
}

void* DetailsAhead::Run(void* self) {
  static_cast<DetailsAhead*>(self)->Work();
  internal::FreeThreadScratch();
  return nullptr;
}

void DetailsAhead::Work() {
  const std::size_t count = table_->entries.size();
  std::size_t next = first_;
  try {
    while (!stopping_.load(std::memory_order_relaxed)) {
      const std::size_t reached = reached_.load();
      // The search is past these: it fetched them itself.
      if (next < reached) next = reached;
      if (next >= count) return;
      if (next >= reached + kRing) {
        // The ring is full: the worker sleeps until half of it is free.
        resumeAt_.store(next - kRing / 2);
        sleeping_.store(true);
        const std::size_t now = reached_.load();
        if (now < next - kRing / 2) reached_.wait(now);
        sleeping_.store(false);
        continue;
      }
      const TableEntry& entry = table_->entries[next];
      if (!entry.isDirectory) {
        Slot& slot = ring_[next % kRing];
        // The counts and the time from before the stat: a change of ours
        // while it is taken makes it stale.
        slot.generation = CurrentGeneration();
        slot.entryChanges = CurrentEntryChanges();
        slot.changesButNameDeletions = CurrentChangesButNameDeletions();
        clock_gettime(CLOCK_MONOTONIC_COARSE, &slot.fetchedAt);
        // A link only where the listing showed one, as the search's own
        // stat follows it.
        slot.fetched = fstatat(fd_, entry.hostName.c_str(), &slot.details.st,
                               entry.isLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
        if (slot.fetched) slot.details.attributes = AttributesAt(fd_, entry.hostName, slot.details.st, entry.isLink);
        slot.index = next;
      }
      ++next;
      done_.store(next, std::memory_order_release);
    }
  } catch (const std::bad_alloc&) {
    // The search fetches the rest itself.
  }
}

}  // namespace dos
