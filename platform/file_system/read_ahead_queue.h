#pragma once
// The directories the read-ahead's workers read for the walk, in the walk's
// order: what waits to be read, what is being read and what is read and not
// yet taken. Not thread-safe: the pool's mutex guards it (read_ahead.cpp),
// all but the items handed over to the walk (ReadAheadHandOverList).
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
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

// kHandedOver: read, and out of the queue on its way to the walk, which
// takes it without the pool's mutex; still outstanding until it is handed
// back (Reclaim).
enum class ReadAheadState { kWaiting, kReading, kDone, kHandedOver, kDropped };

struct ReadAheadItem;
using ReadAheadByPlace = std::map<ReadAheadPlace, std::shared_ptr<ReadAheadItem>>;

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
  // The worker's stat of `fd`, taken as it opened it, before the read, and
  // the birth time from the same statx (kBirthUnknown where none is kept).
  struct stat opened {};
  std::int64_t born = std::numeric_limits<std::int64_t>::min();
  // kHandedOver: its own node of the queue's list by place, which holds it
  // while it is on a hand-over list (the walk keeps the node itself), and
  // the next item on that list.
  ReadAheadByPlace::node_type handedNode;
  ReadAheadItem* nextHandedOver = nullptr;
  // Handed back: a table the walk is done with, freed with the item by the
  // worker that reclaims it (`fd` then likewise one of its descriptors).
  std::shared_ptr<const NameTable> retiredTable;
};

// Items handed from thread to thread without the pool's mutex: any thread
// pushes one, and one takes the whole list at once (never one by one, so a
// node pushed again meanwhile cannot confuse it). The workers hand what
// they read to the walk on one; the walk hands what it is done with back
// on another.
class ReadAheadHandOverList {
 public:
  // Release: what the pusher wrote into the item (its node, descriptor and
  // table) is seen by the thread that takes it. A failed exchange only
  // learns the new head, to link the item to and try again: relaxed.
  void Push(ReadAheadItem& item) {
    ReadAheadItem* head = head_.load(std::memory_order_relaxed);
    do {
      item.nextHandedOver = head;
    } while (!head_.compare_exchange_weak(head, &item, std::memory_order_release, std::memory_order_relaxed));
  }
  // The items pushed, the last first, linked by nextHandedOver. Acquire:
  // pairs with every push's release (each push is a read-modify-write, so
  // the exchange sees all of those before it).
  ReadAheadItem* TakeAll() { return head_.exchange(nullptr, std::memory_order_acquire); }
  // Whether anything waits on it; a hint only (relaxed), for wake-ups.
  bool Empty() const { return head_.load(std::memory_order_relaxed) == nullptr; }

 private:
  std::atomic<ReadAheadItem*> head_{nullptr};
};

// The invariant, which CheckInvariant verifies after every operation in a
// debug build:
// - `items_` holds the items the walk has neither taken nor passed, by place,
//   and `byLookup_` the same items by lookup: one entry each, never kDropped.
// - `waiting_` is exactly the items of `items_` in state kWaiting.
// - `outstanding_` is exactly the items of `items_` in state kReading or
//   kDone, the items outside it that a worker still reads (taken by the
//   walk, or passed by it, while being read): `readingOutside_` of them,
//   and those handed over to the walk and not yet handed back: the
//   `handedOver_` items outside it in state kHandedOver.
// - At most a window of items are outstanding, or twice that where the first
//   waiting one comes before the last outstanding one (a directory the walk
//   needs soon, behind ones read far ahead): Begin starts no more.
class ReadAheadQueue {
 public:
  using Item = ReadAheadItem;
  using ItemPtr = std::shared_ptr<Item>;
  using ByPlace = ReadAheadByPlace;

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

  // A read directory out of the queue for the walk to take without the
  // pool's mutex: its node of the list by place, the item kHandedOver and
  // still counted in the window until Reclaim. An empty node when it is not
  // queued and read (taken or passed while being read).
  ByPlace::node_type HandOver(Item& item);
  // The walk is done with `item`, handed over before: its place in the
  // window is free again, and it is dropped. Its descriptor and table are
  // the caller's to close and free.
  void Reclaim(Item& item);
  std::size_t HandedOver() const { return handedOver_; }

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
  std::size_t handedOver_ = 0;
  std::size_t window_ = 0;
};

}  // namespace dos
