// Read-ahead for tree walks: worker threads read the name tables of the
// directories the walk enters next, so that the walk, which stays on the main
// thread and does everything the user sees in its own order, finds them read.
//
// The walk hands over the subdirectories of each directory it enters (the
// ones it will enter, in its order) as a batch. Workers take the first
// waiting entry of the newest batch: the walk's pre-order, as the newest
// batch holds the children of the directory entered last. Each worker opens
// the directory relative to its own descriptor of the parent, never through a
// link, and builds the table exactly as the walk's own read would. The walk
// takes a table when it enters the directory and uses it only when it is
// still fresh by the same rule as a cached table (same directory, same
// mtime, read a clock tick after it); otherwise it reads the directory
// itself. Everything here is behind one mutex; the drives, the cache and the
// descriptor budget stay the main thread's alone.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/drives.h"
#include "platform/fs_internal.h"
#include "platform/names_internal.h"

namespace dos {

namespace {

// The descriptors a worker opens below are its own, outside the budget of
// the current paths; these bound them and the memory of tables read but not
// yet taken.
constexpr std::size_t kMaxBatches = 32;
constexpr std::size_t kTablesPerThread = 8;
// Fewer descriptors than this leave the read-ahead off: the walk itself must
// never run out of them for its sake.
constexpr rlim_t kDescriptorsNeeded = 512;

// A directory whose subdirectories are read ahead, held by a descriptor of
// the workers' own (O_PATH, a file description apart from the walk's).
struct Parent {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  Parent() = default;
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  ~Parent() {
    if (fd >= 0) close(fd);
  }
};

enum class ItemState { kWaiting, kReading, kDone, kDropped };

struct Item {
  std::string hostName;  // never changed once the batch is queued
  ItemState state = ItemState::kWaiting;
  bool droppedWhileReading = false;
  std::shared_ptr<NameTable> table;  // kDone: null when it could not be read
};

struct Batch {
  Parent parent;
  std::uint64_t generation = 0;
  std::uint64_t entryChanges = 0;
  std::vector<Item> items;  // never resized once queued
  std::size_t nextToStart = 0;
  std::size_t nextToTake = 0;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work;      // workers wait for an entry to read
  std::condition_variable finished;  // the walk waits for one being read
  std::deque<std::shared_ptr<Batch>> batches;  // the newest last
  std::size_t outstanding = 0;  // tables being read or read and not yet taken
  std::size_t window = 0;
  // Wake-ups only where someone waits: a broadcast to every worker for each
  // directory costs more than the reading saves.
  std::size_t idleWorkers = 0;
  bool walkWaiting = false;
  bool stopping = false;
  std::vector<std::thread> workers;
};

Pool* g_pool = nullptr;
int g_threads = 0;  // 0 until decided

unsigned ThreadCount() {
  if (g_threads != 0) return static_cast<unsigned>(g_threads);
  // Off unless asked for: on the machines measured so far the hand-over
  // costs more than the reading it saves (docs/platform.md).
  unsigned count = 1;
  if (const char* text = std::getenv("VTHREADS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    long wanted = std::strtol(text, &end, 10);
    if (end != nullptr && *end == '\0' && wanted >= 1 && wanted <= 64) count = static_cast<unsigned>(wanted);
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < kDescriptorsNeeded) count = 1;
  g_threads = static_cast<int>(count);
  return count;
}

// The table of directory `name` of `parentFd`, read as the walk's own read
// would; null when it cannot be opened or read (the walk then tries itself
// and meets the error as it always would).
std::shared_ptr<NameTable> ReadOne(int parentFd, const std::string& name) {
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::shared_ptr<NameTable> table;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) table = ReadTableFrom(fd, st, false);
  close(fd);
  return table;
}

// The first entry waiting to be read, newest batch first.
bool NextToRead(Pool& pool, std::shared_ptr<Batch>& batch, std::size_t& index) {
  if (pool.outstanding >= pool.window) return false;
  for (auto it = pool.batches.rbegin(); it != pool.batches.rend(); ++it) {
    Batch& candidate = **it;
    while (candidate.nextToStart < candidate.items.size() &&
           candidate.items[candidate.nextToStart].state != ItemState::kWaiting)
      ++candidate.nextToStart;
    if (candidate.nextToStart < candidate.items.size()) {
      batch = *it;
      index = candidate.nextToStart++;
      return true;
    }
  }
  return false;
}

void Work(Pool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    if (pool.stopping) return;
    std::shared_ptr<Batch> batch;
    std::size_t index = 0;
    if (!NextToRead(pool, batch, index)) {
      ++pool.idleWorkers;
      pool.work.wait(lock);
      --pool.idleWorkers;
      continue;
    }
    Item& item = batch->items[index];
    item.state = ItemState::kReading;
    ++pool.outstanding;
    lock.unlock();
    std::shared_ptr<NameTable> table = ReadOne(batch->parent.fd, item.hostName);
    lock.lock();
    if (item.droppedWhileReading) {
      item.state = ItemState::kDropped;
      --pool.outstanding;
    } else {
      item.table = std::move(table);
      item.state = ItemState::kDone;
    }
    if (pool.walkWaiting) pool.finished.notify_one();
  }
}

// With the pool's mutex held.
void DropItem(Pool& pool, Item& item) {
  switch (item.state) {
    case ItemState::kWaiting:
      item.state = ItemState::kDropped;
      break;
    case ItemState::kReading:
      item.droppedWhileReading = true;
      break;
    case ItemState::kDone:
      item.table.reset();
      item.state = ItemState::kDropped;
      --pool.outstanding;
      break;
    case ItemState::kDropped:
      break;
  }
}

void DropBatch(Pool& pool, Batch& batch) {
  for (Item& item : batch.items) DropItem(pool, item);
}

Pool& StartPool() {
  if (g_pool != nullptr) return *g_pool;
  // What the workers use that is made on first use is made now, before the
  // exit handler that ends them: it outlives them.
  std::string warm;
  Utf8ToCp437Lossy("\xc3\xa9", warm);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(StopReadAhead);
  }
  g_pool = new Pool;
  const unsigned count = ThreadCount();
  g_pool->window = kTablesPerThread * count;
  // Signals stay the main thread's: the console's handlers run there.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (unsigned k = 0; k < count; ++k) g_pool->workers.emplace_back(Work, std::ref(*g_pool));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return *g_pool;
}

}  // namespace

void ReadAheadSubdirectories(const std::function<bool(const std::string& dosName)>& wanted) {
  if (ThreadCount() <= 1) return;
  HandlePath path = CurrentHandlePath();
  if (path.empty()) return;
  const DirHandle& directory = *path.back();
  // The table the walk's own search is about to use; an older one only
  // reads ahead less well, never changes what the walk does.
  std::shared_ptr<const NameTable> table = TableOf(directory, nullptr, true);
  if (!table) return;
  auto batch = std::make_shared<Batch>();
  for (const TableEntry& entry : table->entries) {
    // The subdirectories the walk enters: no link, no "." or "..".
    if (!entry.isDirectory || entry.isLinkToDirectory || entry.dosName.empty() || entry.dosName[0] == '.') continue;
    if (!wanted(entry.dosName)) continue;
    batch->items.emplace_back().hostName = entry.hostName;
  }
  if (batch->items.empty()) return;
  const int fd = directory.Fd();
  if (fd < 0) return;
  batch->parent.fd = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (batch->parent.fd < 0) return;
  batch->parent.device = directory.opened.st_dev;
  batch->parent.inode = directory.opened.st_ino;
  batch->generation = CurrentGeneration();
  batch->entryChanges = CurrentEntryChanges();
  Pool& pool = StartPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // The oldest batch is the one the walk needs last.
  if (pool.batches.size() >= kMaxBatches) {
    DropBatch(pool, *pool.batches.front());
    pool.batches.pop_front();
  }
  const std::size_t wake = std::min(batch->items.size(), pool.idleWorkers);
  pool.batches.push_back(std::move(batch));
  for (std::size_t k = 0; k < wake; ++k) pool.work.notify_one();
}

std::shared_ptr<NameTable> TakeReadAhead(const DirHandle& dir, const struct stat& dirStat) {
  if (g_pool == nullptr || !dir.parent) return nullptr;
  Pool& pool = *g_pool;
  const dev_t parentDevice = dir.parent->opened.st_dev;
  const ino_t parentInode = dir.parent->opened.st_ino;
  std::shared_ptr<NameTable> table;
  std::uint64_t generation = 0, entryChanges = 0;
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    std::size_t place = pool.batches.size();
    std::size_t index = 0;
    while (place > 0) {
      Batch& batch = *pool.batches[place - 1];
      if (batch.parent.device == parentDevice && batch.parent.inode == parentInode) {
        for (index = batch.nextToTake; index < batch.items.size(); ++index)
          if (batch.items[index].hostName == dir.hostName) break;
        if (index < batch.items.size()) break;
      }
      --place;
    }
    if (place == 0) return nullptr;
    // The walk is back in this batch's directory: what was queued below the
    // entries before this one, and those entries themselves, it is done with.
    while (pool.batches.size() > place) {
      DropBatch(pool, *pool.batches.back());
      pool.batches.pop_back();
    }
    Batch& batch = *pool.batches.back();
    for (std::size_t k = batch.nextToTake; k < index; ++k) DropItem(pool, batch.items[k]);
    batch.nextToTake = index + 1;
    Item& item = batch.items[index];
    if (item.state == ItemState::kWaiting) {
      // Not begun: the walk reads it itself at once.
      item.state = ItemState::kDropped;
    } else {
      pool.walkWaiting = true;
      pool.finished.wait(lock, [&] { return item.state != ItemState::kReading; });
      pool.walkWaiting = false;
      if (item.state == ItemState::kDone) {
        table = std::move(item.table);
        item.state = ItemState::kDropped;
        --pool.outstanding;
      }
    }
    generation = batch.generation;
    entryChanges = batch.entryChanges;
    if (batch.nextToTake == batch.items.size()) pool.batches.pop_back();
    // A table taken frees a place in the window.
    if (table && pool.idleWorkers > 0) pool.work.notify_one();
  }
  if (!table) return nullptr;
  // As a cached table: the same directory, unchanged since a read that came
  // after its last change, and no change of ours since it was queued.
  const bool fresh = table->device == dirStat.st_dev && table->inode == dirStat.st_ino && table->trusted &&
                     table->modified.tv_sec == dirStat.st_mtim.tv_sec &&
                     table->modified.tv_nsec == dirStat.st_mtim.tv_nsec && generation == CurrentGeneration();
  if (!fresh) return nullptr;
  table->generation = generation;
  table->entryChanges = entryChanges;
  return table;
}

void StopReadAhead() {
  if (g_pool != nullptr) {
    {
      std::lock_guard<std::mutex> lock(g_pool->mutex);
      g_pool->stopping = true;
    }
    g_pool->work.notify_all();
    for (std::thread& worker : g_pool->workers) worker.join();
    delete g_pool;
    g_pool = nullptr;
  }
  g_threads = 0;
}

}  // namespace dos
