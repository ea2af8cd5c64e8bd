#pragma once
// The directories the read-ahead's workers read for the walk, in the walk's
// order: what waits to be read, what is being read and what is read and not
// yet taken. Not thread-safe: the pool's mutex guards it (read_ahead.cpp).
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace dos {

struct NameTable;
struct ReadAheadParent;  // the workers' descriptor of a directory (read_ahead.cpp)

// Where a directory comes in the walk's pre-order: the indexes that lead to
// it from the directory where the read-ahead began, compared element by
// element.
using ReadAheadPlace = std::vector<std::uint32_t>;
// Which directory it is: its parent's device and inode, and its host name.
using ReadAheadLookup = std::tuple<dev_t, ino_t, std::string>;

struct ReadAheadLookupHash {
  std::size_t operator()(const ReadAheadLookup& lookup) const;
};

enum class ReadAheadState { kWaiting, kReading, kDone, kDropped };

// One directory to read.
struct ReadAheadItem {
  ReadAheadPlace place;
  std::shared_ptr<ReadAheadParent> parent;
  ReadAheadLookup lookup;
  // Changed under the pool's mutex; read without it only by the walk's
  // short wait for a table being read.
  std::atomic<ReadAheadState> state{ReadAheadState::kWaiting};
  bool droppedWhileReading = false;  // the walk passed it while a worker read it
  bool takenWhileReading = false;    // the walk waits for it
  bool expanded = false;             // its subdirectories were queued by its worker
  // kDone: the directory's descriptor and table, -1 and null when it could
  // not be opened and read (the walk then meets the error itself).
  int fd = -1;
  std::shared_ptr<NameTable> table;
};

// The invariant, which CheckInvariant verifies after every operation in a
// debug build:
// - `items_` holds the items the walk has neither taken nor passed, by place,
//   and `byLookup_` the same items by lookup: one entry each, never kDropped.
// - `waiting_` is exactly the items of `items_` in state kWaiting.
// - `outstanding_` is exactly the items of `items_` in state kReading or
//   kDone, and the items outside it that a worker still reads (taken by the
//   walk, or passed by it, while being read): `readingOutside_` of them.
// - At most a window of items are outstanding, or twice that where the first
//   waiting one comes before the last outstanding one (a directory the walk
//   needs soon, behind ones read far ahead): Begin starts no more.
class ReadAheadQueue {
 public:
  using Item = ReadAheadItem;
  using ItemPtr = std::shared_ptr<Item>;
  using ByPlace = std::map<ReadAheadPlace, ItemPtr>;

  // How many may be outstanding (a share per worker).
  void SetWindow(std::size_t window);
  std::size_t Window() const { return window_; }

  // Queues the directories made for it, waiting; one whose lookup or place
  // is queued already is left out. Each item is in the queue whole or not at
  // all: one that memory runs out for throws, and those before it stand.
  void Add(std::vector<ItemPtr>& made);

  // Whether a worker has a directory to begin now.
  bool HasWork() const;
  // The first waiting directory in the walk's order, now being read; null
  // when there is no work. A shortage of memory leaves it waiting.
  ItemPtr Begin();
  // A worker's read of `item` is over: `fd` and `table` its result, `children`
  // the subdirectories to queue below it. False when the walk passed it
  // meanwhile: the descriptor is closed and nothing is queued.
  bool Finish(Item& item, int fd, std::shared_ptr<NameTable> table, std::vector<ItemPtr>& children);

  // The directory `wanted` out of the queue, everything before it in the
  // walk's order dropped (the walk is past it); null when it is not queued.
  // Still waiting, it comes dropped (the walk reads it itself); being read,
  // it comes kReading and Finish completes it.
  ItemPtr Take(const ReadAheadLookup& wanted);
  // Moves the directories read, in the walk's order, into `into` until it
  // holds `most`: those before one still being read too, so that the walk
  // finds them without the pool's mutex and the window has room again.
  void TakeRead(std::size_t most, ByPlace& into);

  // Drops every directory before `place` in the walk's order, or all of
  // them for null.
  void DropBefore(const ReadAheadPlace* place);

  std::size_t Size() const { return items_.size(); }
  std::size_t Outstanding() const { return outstanding_.size(); }
  bool Empty() const { return items_.empty(); }

  // Aborts with a message when the invariant does not hold.
  void CheckInvariant() const;

 private:
  // In the walk's order; two at one place (one queued after a walk began
  // again, one of before still being read) are two, kept apart by address.
  struct EarlierPlace {
    bool operator()(const Item* a, const Item* b) const {
      if (auto order = a->place <=> b->place; order != 0) return order < 0;
      return std::less<const Item*>()(a, b);
    }
  };
  void Drop(Item& item);
  void DropUpTo(ByPlace::iterator end);
  void Checked() const {
#ifndef NDEBUG
    CheckInvariant();
#endif
  }

  ByPlace items_;
  std::unordered_map<ReadAheadLookup, Item*, ReadAheadLookupHash> byLookup_;
  std::set<Item*, EarlierPlace> waiting_;
  std::set<Item*, EarlierPlace> outstanding_;
  std::size_t readingOutside_ = 0;
  std::size_t window_ = 0;
};

}  // namespace dos
