// The read-ahead's queue of directories (read_ahead_queue.h).
#include "platform/file_system/read_ahead_queue.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>

#include "platform/file_system/tables_internal.h"

namespace dos {

// Keeps each queued directory indexed by place and by lookup, with a raw pointer in one of two
// ordered sets that tells its progress. Add files items as waiting, Begin hands the earliest to a
// worker, Finish stores the result, and Take or TakeRead moves it out to the walk. An item that
// leaves the queue while a worker reads it stays in outstanding_, counted by readingOutside_,
// until Finish. The ItemPtr that Begin returned must keep it alive until then.
std::size_t ReadAheadLookupHash::operator()(const ReadAheadLookup& lookup) const {
  const auto& [device, inode, name] = lookup;
  return (std::hash<std::uint64_t>()(device) * 31 + std::hash<std::uint64_t>()(inode)) * 31 +
         std::hash<std::string>()(name);
}

// A window of 0 starts no reads. Lowering it needs care: with 5 outstanding, a window of 2 fails
// the debug check, since 5 is more than 4.
void ReadAheadQueue::SetWindow(std::size_t window) {
  window_ = window;
  Checked();
}

void ReadAheadQueue::Add(std::vector<ItemPtr>& made) {
  for (ItemPtr& item : made) {
    Item* const raw = item.get();
    // Ownership moves into items_ last, so each failure after this point has only the raw pointers
    // to take back.
    auto [byLookup, fresh] = byLookup_.emplace(raw->lookup, raw);
    if (!fresh) continue;  // the same directory twice
    std::set<Item*, EarlierPlace>::iterator wait;
    bool waits = false;
    try {
      std::tie(wait, waits) = waiting_.insert(raw);
      // Moved only when it is taken in.
      if (waits && items_.try_emplace(raw->place, std::move(item)).second) continue;
    } catch (...) {
      // Erasing by iterator allocates nothing, so undoing works even when memory has run out.
      if (waits) waiting_.erase(wait);
      byLookup_.erase(byLookup);
      Checked();
      throw;
    }
    // Another directory holds that place already.
    if (waits) waiting_.erase(wait);
    byLookup_.erase(byLookup);
  }
  Checked();
}

bool ReadAheadQueue::HasWork() const {
  if (waiting_.empty()) return false;
  const std::size_t reading = outstanding_.size();
  if (reading < window_) return true;
  // With a window of 4, a fifth read starts only if, say, {0,2} waits while {1} is outstanding; at
  // 8 none starts. Reaching this line with room left means at least one is outstanding, so rbegin
  // is valid.
  return reading < 2 * window_ && (*waiting_.begin())->place < (*outstanding_.rbegin())->place;
}

// It changes its state only once it is among those outstanding, so that a
// shortage of memory here leaves it waiting, for a worker or the walk.
ReadAheadQueue::ItemPtr ReadAheadQueue::Begin() {
  if (!HasWork()) return nullptr;
  auto first = waiting_.begin();
  auto at = items_.find((*first)->place);
  if (at == items_.end()) return nullptr;
  ItemPtr item = at->second;
  outstanding_.insert(item.get());
  waiting_.erase(first);
  item->state = ReadAheadState::kReading;
  Checked();
  return item;
}

bool ReadAheadQueue::Finish(Item& item, int fd, std::shared_ptr<NameTable> table, std::vector<ItemPtr>& children) {
  if (item.droppedWhileReading) {
    if (fd >= 0) close(fd);
    item.state = ReadAheadState::kDropped;
    outstanding_.erase(&item);
    --readingOutside_;
    Checked();
    return false;
  }
  // A directory without children keeps expanded false, as does one whose Add threw.
  if (!children.empty()) {
    try {
      Add(children);
      item.expanded = true;
    } catch (...) {
      // Those queued stand; the walk queues the rest itself.
    }
  }
  item.fd = fd;
  item.table = std::move(table);
  // The walk already holds this item, so it stops counting against the window here. One still
  // queued goes on counting until it is taken or dropped.
  if (item.takenWhileReading) {
    outstanding_.erase(&item);
    --readingOutside_;
  }
  // Last: the walk waiting for it reads the result once it sees this.
  item.state = ReadAheadState::kDone;
  Checked();
  return true;
}

// Settles the state, the sets and the descriptor; removing the item from items_ and byLookup_ is
// left to the caller.
void ReadAheadQueue::Drop(Item& item) {
  switch (item.state.load()) {
    case ReadAheadState::kWaiting:
      item.state = ReadAheadState::kDropped;
      waiting_.erase(&item);
      break;
    case ReadAheadState::kReading:
      // The item stays in outstanding_, and the worker's Finish closes the descriptor and takes it
      // out.
      item.droppedWhileReading = true;
      ++readingOutside_;
      break;
    case ReadAheadState::kDone:
      item.table.reset();
      if (item.fd >= 0) close(item.fd);
      item.fd = -1;
      item.state = ReadAheadState::kDropped;
      outstanding_.erase(&item);
      break;
    case ReadAheadState::kDropped:
      break;
  }
}

void ReadAheadQueue::DropUpTo(ByPlace::iterator end) {
  for (auto it = items_.begin(); it != end;) {
    Drop(*it->second);
    // The lookup goes first, because erasing from items_ may free the item that holds it.
    byLookup_.erase(it->second->lookup);
    it = items_.erase(it);
  }
}

void ReadAheadQueue::DropBefore(const ReadAheadPlace* place) {
  // The place itself stays. For {2,1}, both {2} and {2,0,5} are dropped, while {2,1} and {2,1,0}
  // remain.
  DropUpTo(place == nullptr ? items_.end() : items_.lower_bound(*place));
  Checked();
}

ReadAheadQueue::ItemPtr ReadAheadQueue::Take(const ReadAheadLookup& wanted) {
  auto found = byLookup_.find(wanted);
  if (found == byLookup_.end()) return nullptr;
  auto at = items_.find(found->second->place);
  if (at == items_.end()) return nullptr;
  // Erasing the earlier entries leaves `at` valid, as map iterators survive the removal of others.
  DropUpTo(at);
  ItemPtr item = at->second;
  items_.erase(at);
  byLookup_.erase(item->lookup);
  switch (item->state.load()) {
    case ReadAheadState::kWaiting:
      Drop(*item);
      break;
    case ReadAheadState::kReading:
      item->takenWhileReading = true;
      ++readingOutside_;
      break;
    case ReadAheadState::kDone:
      // The descriptor stays open and the table set: both now belong to the caller.
      outstanding_.erase(item.get());
      break;
    case ReadAheadState::kDropped:
      break;
  }
  Checked();
  return item;
}

void ReadAheadQueue::TakeRead(std::size_t most, ByPlace& into) {
  // What `into` already holds counts: with 6 there and a limit of 8, at most 2 move.
  for (auto it = outstanding_.begin(); it != outstanding_.end() && into.size() < most;) {
    Item* const item = *it;
    // Never over one there already (a walk begun again at the same place).
    if (item->state.load() != ReadAheadState::kDone || into.count(item->place) != 0) {
      ++it;
      continue;
    }
    // Items outside the queue are still kReading and were skipped above, so one that is kDone is
    // found here.
    auto at = items_.find(item->place);
    it = outstanding_.erase(it);
    byLookup_.erase(item->lookup);
    into.insert(items_.extract(at));
  }
  Checked();
}

void ReadAheadQueue::CheckInvariant() const {
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "read-ahead queue: %s\n", what);
    std::abort();
  };
  // Equal sizes, with each item found under its own lookup below, rule out stray lookup entries.
  if (byLookup_.size() != items_.size()) fail("items and lookups differ in number");
  std::size_t waitingCount = 0;
  std::size_t outstandingInside = 0;
  for (const auto& [place, item] : items_) {
    if (item == nullptr || item->place != place) fail("an item is not at its place");
    auto found = byLookup_.find(item->lookup);
    if (found == byLookup_.end() || found->second != item.get()) fail("an item is not under its lookup");
    const bool waits = waiting_.count(item.get()) != 0;
    const bool outstanding = outstanding_.count(item.get()) != 0;
    switch (item->state.load()) {
      case ReadAheadState::kWaiting:
        if (!waits || outstanding) fail("a waiting item is not in the waiting list alone");
        ++waitingCount;
        break;
      case ReadAheadState::kReading:
      case ReadAheadState::kDone:
        if (waits || !outstanding) fail("an item being read or read is not outstanding alone");
        if (item->droppedWhileReading || item->takenWhileReading) fail("a queued item is marked taken or dropped");
        ++outstandingInside;
        break;
      case ReadAheadState::kDropped:
        fail("a dropped item is queued");
    }
  }
  if (waitingCount != waiting_.size()) fail("the waiting list holds an item that is not queued");
  if (outstandingInside + readingOutside_ != outstanding_.size())
    fail("the outstanding ones are not the queued ones and those still read outside");
  for (const Item* item : outstanding_)
    if (auto at = items_.find(item->place);
        item->state.load() != ReadAheadState::kReading && (at == items_.end() || at->second.get() != item))
      fail("an outstanding item outside the queue is not being read");
  if (outstanding_.size() > 2 * window_) fail("more outstanding than twice the window");
}

}  // namespace dos
