// Read-ahead for tree walks: worker threads open and read the directories the
// walk enters next, so that the walk, which stays on the main thread and does
// everything the user sees in its own order, finds them open and read.
//
// Every directory to read has a place in the walk's pre-order: the list of
// the indexes that lead to it from the directory where the read-ahead began,
// compared element by element. Workers read the first waiting place, so the
// next directory the walk needs is read first. Each worker opens its
// directory relative to its own descriptor of the parent, never through a
// link, builds the table exactly as the walk's own read would and, for a
// walk whose visit lists them (VFIND), fetches the stats and attributes of
// the entries the mask matches; where no directory is excluded it then
// queues that directory's subdirectories itself, so the reading runs ahead
// of the walk by up to a window of directories. The walk hands over the
// subdirectories of a directory the workers have not (exclusions, or the
// first directory).
//
// When the walk enters a directory its search found, it takes the worker's
// descriptor and table: the descriptor while the parent is unchanged since
// its listing (so the name still leads to what was opened), the table while
// it is fresh by the rule of a cached one against an fstat taken then (same
// directory, same mtime, read a clock tick after it, no change of ours since
// the read began). Otherwise it opens or reads the directory itself. What
// the walk is done with (descriptors, tables) goes back to the workers to
// close and free.
//
// On a cold disk reading is waiting: a worker whose read went to the device
// while directories wait and no worker is idle starts one more, so
// that more reads are in flight. Each worker brings its share of the window,
// as if the pool had started with that many; the most workers are bounded so
// that the descriptors of a full window stay within half the limit.
//
// The directories queued, being read and read live in one ReadAheadQueue
// (read_ahead_queue.h), whose invariant ties its lists together. What a
// worker has read goes to the walk on a list without a mutex (handedToWalk),
// which the walk empties into its own side cache (TakenAhead) before it
// looks there; what it is done with comes back on another (handedBack), and
// the next worker to hold the mutex frees its place in the window. The walk
// takes the pool's mutex only for a directory not read yet. Everything else
// shared is behind that one mutex; the drives, the cache and the descriptor
// budget stay the main thread's alone.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_system/attributes_internal.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/read_ahead_queue.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

namespace {

// The descriptors the workers hold are their own, outside the budget of the
// current paths; these bound them and the memory of tables read but not yet
// taken.
constexpr std::size_t kTablesPerThread = 8;
// The window of a small pool: with a share of eight each, four workers
// stopped at a full window behind a directory the walk needed next (children
// of one read late, behind the subtrees of its siblings read early) a
// quarter of the time on /usr; sixty-four cut the walk's own reads of such
// directories by four fifths. Twice it and the parents stay within half of
// the fewest descriptors the read-ahead runs with.
constexpr std::size_t kLeastWindow = 64;
constexpr int kMaxParents = 128;
constexpr unsigned kDefaultThreads = 4;
// The most workers a pool grows to while its reads wait on the drive. On a
// drive of 1 ms a request, 32 kept 20 requests in flight and VFIND at 0.83
// of fd's time on the bench tree; 64 kept 48 and took it to 0.47.
constexpr unsigned kMostWorkersWhileWaiting = 64;
constexpr std::size_t kWorkerStack = 256 * 1024;
// Fewer descriptors than this leave the read-ahead off: the walk itself must
// never run out of them for its sake.
constexpr rlim_t kDescriptorsNeeded = 512;

std::atomic<int> g_liveParents{0};

}  // namespace

// A directory whose subdirectories are read ahead, held by a descriptor of
// the workers' own (a file description apart from the walk's).
struct ReadAheadParent {
  int fd = -1;
  explicit ReadAheadParent(int descriptor) : fd(descriptor) { ++g_liveParents; }
  ReadAheadParent(const ReadAheadParent&) = delete;
  ReadAheadParent& operator=(const ReadAheadParent&) = delete;
  ~ReadAheadParent() {
    close(fd);
    --g_liveParents;
  }
};

namespace {

using Parent = ReadAheadParent;

// A descriptor of the workers' own, closed also when memory runs out for
// its holder.
std::shared_ptr<Parent> HoldAsParent(int fd) {
  try {
    return std::make_shared<Parent>(fd);
  } catch (...) {
    close(fd);
    throw;
  }
}

// The pool's mutex spins a little before it sleeps: what it guards takes
// moments, and a thread asleep on it costs the one that unlocks a wake-up.
// Against a plain mutex VFIND took 0.85 to 0.92 of the time on a quiet
// machine (the bench tree, /usr, the tree of a million files). It and the
// brief busy waits below (SpinBriefly) are the two spinning helpers: on a
// quiet machine the waits gave 0.86 of the time without them on the bench
// tree and the same on the others (on a loaded one 1.13 on /usr: there they
// cost CPUs others need).
class SpinningMutex {
 public:
  SpinningMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~SpinningMutex() { pthread_mutex_destroy(&mutex_); }
  SpinningMutex(const SpinningMutex&) = delete;
  SpinningMutex& operator=(const SpinningMutex&) = delete;
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_;
};

using Place = ReadAheadPlace;
using Lookup = ReadAheadLookup;
using Item = ReadAheadItem;
using ItemState = ReadAheadState;

// The details of one directory's matches, shared out among the workers
// when each fetch waits on a drive far away: the worker that read the
// directory fetches with the others and waits until every one it handed
// out is done before it finishes the directory. Each entry is claimed by
// one thread alone (`next`), which writes only that entry.
struct SharedDetails {
  int fd = -1;  // the directory, held by the worker that read it until done
  NameTable* table = nullptr;
  std::vector<std::size_t> indexes;  // the matches still to fetch
  std::atomic<std::size_t> next{0};  // the first index not claimed
  std::atomic<std::size_t> done{0};  // fetched (or given up) of those claimed
  bool byDescriptor = false;         // FetchDetailsOfEntry's
};

struct Pool {
  SpinningMutex mutex;
  std::condition_variable_any work;      // workers wait for a directory to read
  std::condition_variable_any finished;  // the walk waits for one being read
  ReadAheadQueue queue;
  bool expand = false;  // workers queue the subdirectories of what they read
  // The mask of the visit's listing, whose matches' stats and attributes
  // the workers fetch with the table; null for none. Shared, so that a
  // worker takes it without an allocation.
  std::shared_ptr<const std::string> detailsMask;
  // Directories whose matches' details are shared out now.
  std::vector<std::shared_ptr<SharedDetails>> sharedDetails;
  // Wake-ups only where someone waits: a broadcast to every worker for each
  // directory costs more than the reading saves.
  // Changed under the mutex; read without it by the walk, as a hint for a
  // wake-up (relaxed).
  std::atomic<std::size_t> idleWorkers{0};
  bool walkWaiting = false;
  bool stopping = false;
  // Counts every change a waiting worker would wake for (under the mutex):
  // one that has just found nothing to do watches it a moment before it
  // sleeps, and is not woken.
  std::atomic<std::uint64_t> changes{0};
  // Started ones; a worker adds to them under the mutex while the pool
  // grows, none once it is stopping.
  std::vector<pthread_t> workers;
  unsigned mostWorkers = 0;
  // It grew while its reads waited on the drive: read by the workers
  // without the mutex.
  std::atomic<bool> grownWhileWaiting{false};
  bool anyWorker = false;  // the walk's own, set at the start
  // Descriptors and tables the walk is done with, for the workers to close
  // and free: the walk's own thread does only what it must.
  std::vector<int> retiredDescriptors;
  std::vector<std::shared_ptr<const NameTable>> retiredTables;
  // Read directories for the walk, pushed by the worker that read them
  // (under the mutex, so that whoever holds it finds each one either queued
  // or here); and the ones the walk is done with, for a worker to reclaim.
  ReadAheadHandOverList handedToWalk;
  ReadAheadHandOverList handedBack;
  // The walk's own: items handed back since it last woke a worker for them.
  std::size_t handedBackSinceWake = 0;
  // The directory the walk took last, and its place: the walk's own, never
  // touched by a worker.
  bool haveLast = false;
  Lookup lastLookup;
  Place lastPlace;
  bool lastExpanded = false;  // its subdirectories were queued by its worker
};

Pool* g_pool = nullptr;
int g_threads = 0;  // 0 until decided

// What the walk is done with, gathered on its own thread until a handful
// goes to the workers with its next take.
constexpr std::size_t kRetiredHandful = 32;
std::vector<int> g_retiredDescriptors;
std::vector<std::shared_ptr<const NameTable>> g_retiredTables;

unsigned ThreadCount() {
  if (g_threads != 0) return static_cast<unsigned>(g_threads);
  // More than four gained nothing on a loaded machine of fifteen CPUs
  // (bench/run.sh): the walk's own thread is then the limit.
  unsigned count = std::min(std::thread::hardware_concurrency(), kDefaultThreads);
  if (count == 0) count = 1;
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

// The subdirectories a walk enters: no link, no "." or "..".
bool WalkEnters(const TableEntry& entry) {
  return entry.isDirectory && !entry.isLinkToDirectory && !entry.dosName.empty() && entry.dosName[0] != '.';
}

// The items of the subdirectories of a directory, at the places below
// `base`; made before the pool's mutex is taken.
std::vector<std::shared_ptr<Item>> ChildItems(const std::shared_ptr<Parent>& parent, dev_t device, ino_t inode,
                                              const Place& base, const std::vector<std::string>& hostNames) {
  std::vector<std::shared_ptr<Item>> made;
  made.reserve(hostNames.size());
  for (std::size_t k = 0; k < hostNames.size(); ++k) {
    auto item = std::make_shared<Item>();
    item->place.reserve(base.size() + 1);
    item->place = base;
    item->place.push_back(static_cast<std::uint32_t>(k));
    item->parent = parent;
    item->lookup = Lookup{device, inode, hostNames[k]};
    made.push_back(std::move(item));
  }
  return made;
}

// A moment's busy wait for `done` (up to 50 microseconds), without the
// pool's mutex: about what the reading of a small directory takes, and far
// less than a sleep and a wake-up.
template <typename Done>
bool SpinBriefly(const Done& done) {
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
    }
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > 50000) return done();
  }
}

// Closes and frees what the walk handed over (outside the pool's mutex).
void CloseRetired(std::vector<int>& descriptors, std::vector<std::shared_ptr<const NameTable>>& tables) {
  for (int fd : descriptors) close(fd);
  descriptors.clear();
  tables.clear();
}

// With the pool's mutex held: the items the walk handed back free their
// places in the window. They come back linked, for FreeItems.
ReadAheadItem* ReclaimHandedBack(ReadAheadQueue& queue, ReadAheadHandOverList& handedBack) {
  // A look first: an exchange on every round of every worker would fight
  // the walk for the list's line.
  if (handedBack.Empty()) return nullptr;
  ReadAheadItem* first = handedBack.TakeAll();
  for (ReadAheadItem* item = first; item != nullptr; item = item->nextHandedOver) queue.Reclaim(*item);
  return first;
}

// Closes and frees reclaimed items (outside the pool's mutex): each holds
// itself through its node until then.
void FreeItems(ReadAheadItem* item) {
  while (item != nullptr) {
    ReadAheadItem* const next = item->nextHandedOver;
    if (item->fd >= 0) close(item->fd);
    item->fd = -1;
    item->table.reset();
    item->retiredTable.reset();
    ReadAheadByPlace::node_type node = std::move(item->handedNode);
    item = next;
  }
}

// The stat and attributes of an entry, as the search would fetch them:
// a link followed only where the table shows one. Left unknown where the
// stat fails or memory runs out (the search then fetches them itself).
// On a drive far away (`byDescriptor`) through an O_PATH descriptor of the
// entry, opened as the stat would look (O_NOFOLLOW but where the listing
// showed a link): its stat and its attribute then come from what that one
// lookup found, three requests where a stat and an attribute by name make
// four (each name is looked up again). The same answers either way: the
// stat of what the name leads to, and its attribute.
void FetchDetailsOfEntry(int fd, TableEntry& entry, bool byDescriptor) {
  try {
    if (byDescriptor && !entry.statKnown) {
      const int held = openat(fd, entry.hostName.c_str(), O_PATH | O_CLOEXEC | (entry.isLink ? 0 : O_NOFOLLOW));
      if (held < 0) return;
      struct stat st;
      std::uint8_t attributes = 0;
      const bool statted = fstat(held, &st) == 0;
      const bool attributesRead = statted && AttributesOfHeld(held, entry.hostName, st, attributes);
      close(held);
      if (!statted) return;
      entry.statKnown = true;
      entry.mode = st.st_mode;
      entry.size = st.st_size;
      entry.modified = st.st_mtim;
      if (attributesRead) {
        entry.attributes = attributes;
        entry.attributesKnown = true;
        return;
      }
    }
    if (!entry.statKnown) {
      struct stat st;
      if (fstatat(fd, entry.hostName.c_str(), &st, entry.isLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return;
      entry.statKnown = true;
      entry.mode = st.st_mode;
      entry.size = st.st_size;
      entry.modified = st.st_mtim;
    }
    struct stat kept {};
    kept.st_mode = entry.mode;
    entry.attributes = AttributesAt(fd, entry.hostName, kept, entry.isLink);
    entry.attributesKnown = true;
  } catch (const std::bad_alloc&) {
  }
}

// Fetches the shared entries it can claim; true when it fetched any.
bool FetchSharedDetails(SharedDetails& shared) {
  bool any = false;
  for (;;) {
    const std::size_t k = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= shared.indexes.size()) return any;
    FetchDetailsOfEntry(shared.fd, shared.table->entries[shared.indexes[k]], shared.byDescriptor);
    any = true;
    // Release: the entry written is seen by the worker waiting for the lot.
    if (shared.done.fetch_add(1, std::memory_order_acq_rel) + 1 == shared.indexes.size()) shared.done.notify_all();
  }
}

// The fetches timed before a directory's matches are shared out, and the
// time each must have taken on average: a warm cache answers in a few
// microseconds, and sharing out costs more than that.
constexpr std::size_t kTimedFetches = 4;
constexpr long kSharedFetchMicroseconds = 50;
// Fewer matches than this left after the timed ones are fetched alone.
constexpr std::size_t kFewestShared = 8;

long MicrosecondsSince(const struct timespec& start) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
}

// The stats and attributes of the files a listing with `mask` shows, as
// its search would fetch them. The first few alone; where they waited on
// the drive, the rest shared out among the workers (idle ones woken), with
// this one fetching its share and waiting for the others'.
void FetchDetailsOfMatches(Pool& pool, int fd, NameTable& table, const std::string& mask) {
  std::vector<std::size_t> matches;
  const bool hostNameTakesMask = table.HostNameTakesMask(mask);
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    if (!table.entries[index].isDirectory && table.EntryNamedBy(index, mask, hostNameTakesMask)) {
      matches.push_back(index);
    }
  }
  // Once the pool has grown while its reads wait, the drive is far away
  // (or a cold disk, where the descriptor costs little beside the wait).
  const bool byDescriptor = pool.grownWhileWaiting.load(std::memory_order_relaxed);
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::size_t k = 0;
  for (; k < matches.size() && k < kTimedFetches; ++k)
    FetchDetailsOfEntry(fd, table.entries[matches[k]], byDescriptor);
  std::shared_ptr<SharedDetails> shared;
  if (matches.size() - k >= kFewestShared &&
      MicrosecondsSince(start) >= kSharedFetchMicroseconds * static_cast<long>(kTimedFetches)) {
    try {
      shared = std::make_shared<SharedDetails>();
      shared->fd = fd;
      shared->table = &table;
      shared->byDescriptor = byDescriptor;
      shared->indexes.assign(matches.begin() + static_cast<std::ptrdiff_t>(k), matches.end());
      std::lock_guard<SpinningMutex> lock(pool.mutex);
      pool.sharedDetails.push_back(shared);
      ++pool.changes;
      if (pool.idleWorkers > 0) pool.work.notify_one();
    } catch (const std::bad_alloc&) {
      shared.reset();
    }
  }
  if (!shared) {
    for (; k < matches.size(); ++k) FetchDetailsOfEntry(fd, table.entries[matches[k]], byDescriptor);
    return;
  }
  FetchSharedDetails(*shared);
  // Every entry is claimed now; the others finish theirs.
  for (std::size_t done = shared->done.load(std::memory_order_acquire); done != shared->indexes.size();
       done = shared->done.load(std::memory_order_acquire))
    shared->done.wait(done, std::memory_order_acquire);
  std::lock_guard<SpinningMutex> lock(pool.mutex);
  std::erase(pool.sharedDetails, shared);
}

// With the pool's mutex held: a directory whose details are shared out and
// not all claimed yet; null for none.
std::shared_ptr<SharedDetails> SharedDetailsToHelpWith(const Pool& pool) {
  for (const std::shared_ptr<SharedDetails>& shared : pool.sharedDetails)
    if (shared->next.load(std::memory_order_relaxed) < shared->indexes.size()) return shared;
  return nullptr;
}

void* RunWorker(void* pool);

// With the pool's mutex held. Signals stay the main thread's: the console's
// handlers run there, and a worker, started with every signal blocked, hands
// that mask on. A worker needs little stack; one that cannot be started (a
// memory limit) leaves the reading to the others, or to the walk.
bool StartWorker(Pool& pool) {
  // Room for the most workers is reserved at the start: the list never
  // allocates while a worker grows it.
  if (pool.workers.size() >= pool.workers.capacity()) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  pthread_t worker;
  const bool started = pthread_create(&worker, &attributes, RunWorker, &pool) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pool.workers.push_back(worker);
  // Each worker brings its share of tables in flight.
  pool.queue.SetWindow(std::max(kLeastWindow, kTablesPerThread * pool.workers.size()));
  return true;
}

// What the calling thread has waited on so far: the reads from the device
// (the blocks its file system reads, metadata included, count to the thread
// that asks for them), the times it gave up a CPU to wait, and its CPU time.
struct ThreadWaits {
  long deviceReads = 0;
  long voluntarySwitches = 0;
  long cpuMicroseconds = 0;
  struct timespec at {};
};

ThreadWaits ThreadWaitsSoFar() {
  ThreadWaits waits;
  clock_gettime(CLOCK_MONOTONIC, &waits.at);
  struct rusage usage {};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return waits;
  waits.deviceReads = usage.ru_inblock;
  waits.voluntarySwitches = usage.ru_nvcsw;
  waits.cpuMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                          usage.ru_stime.tv_usec;
  return waits;
}

// A directory read waited on its drive when it went to the device, or when
// the thread gave up its CPU to wait for several of its requests and the
// read took well over the CPU time it used: a file system in user space or
// on the network answers each request (the open, the stat, each read)
// later, and counts no device read. A cached read does neither, however
// long a loaded machine keeps the thread off a CPU (that is no voluntary
// wait): on a loaded machine one read in a thousand of /usr gave up its CPU
// once or twice (a lock of the allocator), and one alone grew the pool to
// nine; on FUSE every read gave it up six times or more.
constexpr long kWaitedMicroseconds = 100;
constexpr long kWaitsOfARead = 3;

bool WaitedOnTheDrive(const ThreadWaits& before, const ThreadWaits& after) {
  if (after.deviceReads != before.deviceReads) return true;
  if (after.voluntarySwitches - before.voluntarySwitches < kWaitsOfARead) return false;
  const long wall = (after.at.tv_sec - before.at.tv_sec) * 1000000L + (after.at.tv_nsec - before.at.tv_nsec) / 1000;
  return wall - (after.cpuMicroseconds - before.cpuMicroseconds) >= kWaitedMicroseconds;
}

// With the pool's mutex held, after a read that waited on the drive: one
// more worker while directories wait for a free one.
void GrowWhileWaiting(Pool& pool) {
  if (pool.stopping || pool.workers.size() >= pool.mostWorkers || pool.idleWorkers > 0 || !pool.queue.HasWork()) return;
  if (StartWorker(pool)) pool.grownWhileWaiting.store(true, std::memory_order_relaxed);
}

void Work(Pool& pool) {
  std::vector<int> retiredDescriptors;
  std::vector<std::shared_ptr<const NameTable>> retiredTables;
  bool watched = false;  // the changes, since the last thing done
  std::unique_lock<SpinningMutex> lock(pool.mutex);
  for (;;) {
    if (pool.stopping) return;
    if (ReadAheadItem* reclaimed = ReclaimHandedBack(pool.queue, pool.handedBack)) {
      lock.unlock();
      FreeItems(reclaimed);
      lock.lock();
      continue;
    }
    if (!pool.retiredDescriptors.empty() || !pool.retiredTables.empty()) {
      retiredDescriptors.swap(pool.retiredDescriptors);
      retiredTables.swap(pool.retiredTables);
      lock.unlock();
      CloseRetired(retiredDescriptors, retiredTables);
      lock.lock();
      continue;
    }
    // The details of a directory being read go first: the walk waits for
    // it sooner than for any directory not begun.
    if (std::shared_ptr<SharedDetails> shared = SharedDetailsToHelpWith(pool)) {
      watched = false;
      if (pool.idleWorkers > 0) pool.work.notify_one();
      lock.unlock();
      FetchSharedDetails(*shared);
      shared.reset();
      lock.lock();
      continue;
    }
    std::shared_ptr<Item> item;
    try {
      item = pool.queue.Begin();
    } catch (...) {
      // No memory to begin one: it stays waiting, and this worker waits for
      // the next change as if there were nothing to do.
      watched = true;
    }
    if (!item) {
      if (!watched) {
        watched = true;
        const std::uint64_t seen = pool.changes.load();
        lock.unlock();
        SpinBriefly([&] { return pool.changes.load() != seen; });
        lock.lock();
        continue;
      }
      watched = false;
      ++pool.idleWorkers;
      pool.work.wait(lock);
      --pool.idleWorkers;
      continue;
    }
    watched = false;
    // The next idle one, while there is more to begin: each worker woken
    // wakes the next, so that the walk wakes one at most.
    if (pool.idleWorkers > 0 && pool.queue.HasWork()) pool.work.notify_one();
    const bool expand = pool.expand;
    const std::shared_ptr<const std::string> detailsMask = pool.detailsMask;
    const bool mayGrow = pool.workers.size() < pool.mostWorkers;
    lock.unlock();
    const ThreadWaits waitsBefore = mayGrow ? ThreadWaitsSoFar() : ThreadWaits{};

    // Read as the walk's own read would; null when it cannot be opened or
    // read, or memory ran out (the walk then tries itself and meets the
    // error as it always would). Nothing a worker meets may leave its
    // thread: the walk would wait for this directory for ever.
    int fd = -1;
    struct stat st {};
    std::int64_t born = kBirthUnknown;
    std::shared_ptr<NameTable> table;
    std::vector<std::string> children;
    std::shared_ptr<Parent> asParent;
    try {
      // As the walk opens it; one it could open only for entering (no read
      // permission) is left to the walk.
      if (OpenDirectoryErrno(item->parent->fd, std::get<2>(item->lookup).c_str(), false, fd, st, &born) != 0)
        fd = -1;
      if (fd >= 0) {
        // Names the visit's listing cannot show need no stat.
        table = ReadTableFrom(fd, st, false,
                              detailsMask ? ShownNames::Matching(*detailsMask) : ShownNames::Every());
        if (table && detailsMask) {
          FetchDetailsOfMatches(pool, fd, *table, *detailsMask);
          // For a listing that only shows them (VFIND, VDUPS): a program
          // that changes files never gets this table from its walk.
          table->statsAsListed = true;
        }
        if (table && expand && g_liveParents.load() < kMaxParents)
          for (const TableEntry& entry : table->entries)
            if (WalkEnters(entry)) children.push_back(entry.hostName);
        if (!children.empty())
          if (const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0); own >= 0) asParent = HoldAsParent(own);
      }
    } catch (...) {
      table.reset();
      children.clear();
      asParent.reset();
    }
    if (fd >= 0 && !table) {
      close(fd);
      fd = -1;
    }
    std::vector<std::shared_ptr<Item>> childItems;
    if (asParent) {
      try {
        childItems = ChildItems(asParent, table->device, table->inode, item->place, children);
      } catch (...) {
        // The walk queues them itself.
        childItems.clear();
      }
    }

    const bool waitedOnTheDrive = mayGrow && WaitedOnTheDrive(waitsBefore, ThreadWaitsSoFar());
    lock.lock();
    item->opened = st;
    item->born = born;
    if (pool.queue.Finish(*item, fd, std::move(table), childItems)) {
      // Straight to the walk, unless it waits for this one already (taken
      // while being read).
      if (ReadAheadByPlace::node_type node = pool.queue.HandOver(*item)) {
        item->handedNode = std::move(node);
        pool.handedToWalk.Push(*item);
      }
    }
    childItems.clear();
    asParent.reset();
    ++pool.changes;
    if (pool.walkWaiting) pool.finished.notify_one();
    // What was queued is there for the idle ones.
    if (item->expanded && pool.idleWorkers > 0 && pool.queue.HasWork()) pool.work.notify_one();
    if (waitedOnTheDrive) GrowWhileWaiting(pool);
  }
}

void* RunWorker(void* pool) {
  Work(*static_cast<Pool*>(pool));
  internal::FreeThreadScratch();
  return nullptr;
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
  // A full window (twice its size while the walk waits behind it) and the
  // parents within half the descriptor limit.
  unsigned most = kMostWorkersWhileWaiting;
  if (struct rlimit limit {}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t room = limit.rlim_cur / 2 > kMaxParents ? limit.rlim_cur / 2 - kMaxParents : 0;
    most = static_cast<unsigned>(std::min<rlim_t>(most, room / (2 * kTablesPerThread)));
  }
  g_pool->mostWorkers = std::max(count, most);
  g_pool->workers.reserve(g_pool->mostWorkers);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  {
    std::lock_guard<SpinningMutex> lock(g_pool->mutex);
    for (unsigned k = 0; k < count; ++k)
      if (!StartWorker(*g_pool)) break;
    g_pool->anyWorker = !g_pool->workers.empty();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return *g_pool;
}

}  // namespace

namespace {

// Once the walk is done with a directory handed over to it, its place in
// the window goes back to the pool, with its descriptor and table for a
// worker to close and free. A worker that found nothing to do watches the
// changes; idle ones are woken for a batch at a time, never for each one.
constexpr std::size_t kHandedBackBeforeWake = 16;

void HandBack(Pool& pool, ReadAheadByPlace::node_type node) {
  Item& item = *node.mapped();
  // What the walk retired rides back with it, for the worker that reclaims
  // it to close and free: the walk's thread does only what it must.
  if (item.fd < 0 && !g_retiredDescriptors.empty()) {
    item.fd = g_retiredDescriptors.back();
    g_retiredDescriptors.pop_back();
  }
  if (!item.table && !item.retiredTable && !g_retiredTables.empty()) {
    item.retiredTable = std::move(g_retiredTables.back());
    g_retiredTables.pop_back();
  }
  item.handedNode = std::move(node);
  pool.handedBack.Push(item);
  ++pool.changes;
  ++pool.handedBackSinceWake;
}

// With the pool's mutex held: an idle worker reclaims what was handed back.
void WakeForHandedBack(Pool& pool) {
  if (pool.handedBackSinceWake == 0 || pool.idleWorkers.load() == 0) return;
  pool.handedBackSinceWake = 0;
  pool.work.notify_one();
}

// Without it: the same for a batch. Taking the mutex to wake cost the walk
// more than the wake-up (a worker blocked on it is woken by each unlock): a
// worker about to sleep may miss this one, and is then woken by the walk's
// next visit to the pool, which it makes for the first directory not read.
void WakeForHandedBackBatch(Pool& pool) {
  if (pool.handedBackSinceWake < kHandedBackBeforeWake || pool.idleWorkers.load(std::memory_order_relaxed) == 0)
    return;
  pool.handedBackSinceWake = 0;
  pool.work.notify_one();
}

// The directories the workers read and handed over, in the walk's order
// (with gaps where one is still being read or not begun), for the walk to
// take one by one without the pool's mutex: the walk's own.
class TakenAhead {
 public:
  // Moves what the workers handed over since the last time in.
  void TakeHandedOver(Pool& pool) {
    for (Item* item = pool.handedToWalk.TakeAll(); item != nullptr;) {
      Item* const next = item->nextHandedOver;
      auto inserted = held_.insert(std::move(item->handedNode));
      // Never over one there already (none is, as the walk begins again
      // with this emptied): back at once.
      if (!inserted.inserted) HandBack(pool, std::move(inserted.node));
      item = next;
    }
  }

  // The directory `wanted` out of it, those before it handed back; an
  // empty node when it holds none.
  ReadAheadByPlace::node_type Take(Pool& pool, const Lookup& wanted) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->second->lookup != wanted) continue;
      ReadAheadByPlace::node_type node = held_.extract(it);
      DropBefore(pool, &node.key());
      return node;
    }
    return {};
  }

  // Hands back what it holds before `place` in the walk's order (all of it
  // for none): the walk is past it.
  void DropBefore(Pool& pool, const Place* place) {
    while (!held_.empty() && (place == nullptr || held_.begin()->first < *place))
      HandBack(pool, held_.extract(held_.begin()));
  }

 private:
  ReadAheadByPlace held_;
};
TakenAhead g_takenAhead;

// With the pool's mutex held: drops everything read ahead, handed over or
// not, for a walk that begins again.
void DropEverything(Pool& pool) {
  g_takenAhead.TakeHandedOver(pool);
  g_takenAhead.DropBefore(pool, nullptr);
  pool.queue.DropBefore(nullptr);
}

void QueueSubdirectories(const std::function<bool(const std::string& dosName)>& wanted, bool everyOneBelow,
                         std::string_view detailsMask) {
  HandlePath path = CurrentHandlePath();
  if (path.empty()) return;
  const DirHandle& directory = *path.back();
  Pool& pool = StartPool();
  if (!pool.anyWorker) return;
  // Already queued by the worker that read this directory.
  const bool followsTheWalk =
      pool.haveLast && directory.parent &&
      pool.lastLookup == Lookup{directory.parent->opened.st_dev, directory.parent->opened.st_ino, directory.hostName};
  if (followsTheWalk && pool.lastExpanded) return;
  // The table the walk's own search is about to use; an older one only
  // reads ahead less well, never changes what the walk does.
  std::shared_ptr<const NameTable> table =
      TableOf(directory, nullptr, Freshness::kAnyCached, ShownNames::Directories());
  if (!table) return;
  std::vector<std::string> children;
  for (const TableEntry& entry : table->entries)
    if (WalkEnters(entry) && wanted(entry.dosName)) children.push_back(entry.hostName);
  if (children.empty()) return;
  const int fd = directory.Fd();
  if (fd < 0 || g_liveParents.load() >= kMaxParents) return;
  const int own = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  std::shared_ptr<Parent> parent = HoldAsParent(own);
  std::vector<std::shared_ptr<Item>> made = ChildItems(parent, directory.opened.st_dev, directory.opened.st_ino,
                                                       followsTheWalk ? pool.lastPlace : Place(), children);
  std::shared_ptr<const std::string> mask;
  if (!followsTheWalk && !detailsMask.empty()) mask = std::make_shared<const std::string>(detailsMask);
  std::lock_guard<SpinningMutex> lock(pool.mutex);
  if (!followsTheWalk) {
    // A walk the read-ahead has not followed (its start, another drive):
    // it begins again here.
    DropEverything(pool);
    pool.expand = true;
    pool.detailsMask = std::move(mask);
  }
  pool.expand = pool.expand && everyOneBelow;
  ++pool.changes;
  pool.queue.Add(made);
  if (pool.idleWorkers > 0 && pool.queue.HasWork()) pool.work.notify_one();
  WakeForHandedBack(pool);
}

// With the pool's mutex held: what the walk is done with goes to the workers
// in handfuls. Without the memory for that, it waits for the next handful.
void HandOverRetired(Pool& pool) {
  if (g_retiredDescriptors.size() + g_retiredTables.size() < kRetiredHandful) return;
  try {
    pool.retiredDescriptors.insert(pool.retiredDescriptors.end(), g_retiredDescriptors.begin(),
                                   g_retiredDescriptors.end());
    g_retiredDescriptors.clear();
    pool.retiredTables.reserve(pool.retiredTables.size() + g_retiredTables.size());
    for (auto& table : g_retiredTables) pool.retiredTables.push_back(std::move(table));
    g_retiredTables.clear();
  } catch (const std::bad_alloc&) {
  }
  ++pool.changes;
  if (pool.idleWorkers > 0) pool.work.notify_one();
}

// With the pool's mutex held: waits for the worker reading `item` to finish
// (most tables being read are there in moments).
void WaitUntilRead(Pool& pool, std::unique_lock<SpinningMutex>& lock, const Item& item) {
  if (item.state.load() != ItemState::kReading) return;
  lock.unlock();
  SpinBriefly([&] { return item.state.load() != ItemState::kReading; });
  lock.lock();
  if (item.state.load() != ItemState::kReading) return;
  pool.walkWaiting = true;
  pool.finished.wait(lock, [&] { return item.state.load() != ItemState::kReading; });
  pool.walkWaiting = false;
}

// The item the walk enters now, out of the pool (waited for while it is
// being read); or, handed over since the walk last looked, out of the side
// cache. Exactly one of the two is set, or neither.
void TakeFromPool(Pool& pool, const Lookup& wanted, std::shared_ptr<Item>& item,
                  ReadAheadByPlace::node_type& handed) {
  std::unique_lock<SpinningMutex> lock(pool.mutex);
  // With the mutex held every read directory is queued or handed over.
  g_takenAhead.TakeHandedOver(pool);
  handed = g_takenAhead.Take(pool, wanted);
  if (!handed) item = pool.queue.Take(wanted);
  if (item) {
    g_takenAhead.DropBefore(pool, &item->place);
    // The item is out of the pool now and must be seen through.
    HandOverRetired(pool);
    // Not begun, the walk reads it; else it waits for it.
    if (item->state.load() != ItemState::kDropped) WaitUntilRead(pool, lock, *item);
  }
  ++pool.changes;
  // Places freed in the window: an idle one reclaims them and goes on, and
  // wakes the next.
  if (pool.idleWorkers > 0 && !pool.handedBack.Empty()) {
    pool.handedBackSinceWake = 0;
    pool.work.notify_one();
  } else if (pool.idleWorkers > 0 && pool.queue.HasWork()) {
    pool.work.notify_one();
  }
}

// The descriptor and table of a directory read ahead, into `taken`; false
// when it was not begun or not read. One handed over goes back to the pool
// at once (its place in the window).
bool TakeResult(Pool& pool, const std::shared_ptr<Item>& fromPool, ReadAheadByPlace::node_type handed,
                ReadAheadDirectory& taken, bool& expanded) {
  Item& item = fromPool ? *fromPool : *handed.mapped();
  // Its place stays the walk's, whoever reads it: what is queued below it
  // follows on from there.
  try {
    pool.lastLookup = item.lookup;
    pool.lastPlace = item.place;
    pool.haveLast = true;
  } catch (const std::bad_alloc&) {
    // What is queued below it then begins anew.
  }
  expanded = item.expanded;
  if (!handed) {
    // Not begun, or not read: the walk opens it itself at once.
    if (item.state != ItemState::kDone) return false;
    item.state = ItemState::kDropped;
  }
  taken.fd = item.fd;
  taken.st = item.opened;
  taken.born = item.born;
  taken.table = std::move(item.table);
  item.fd = -1;
  if (handed) HandBack(pool, std::move(handed));
  return true;
}

// How long a directory read ahead stands as listed without a look of the
// walk's own: about the time the walk takes to reach one read far ahead.
constexpr long kListedAsReadMilliseconds = 2000;

bool ReadMomentsAgoWithNothingOfOursSince(const NameTable& table) {
  if (table.generation != CurrentGeneration() || table.entryChanges != CurrentEntryChanges()) return false;
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long elapsed = (now.tv_sec - table.readAt.tv_sec) * 1000 + (now.tv_nsec - table.readAt.tv_nsec) / 1000000;
  return elapsed < kListedAsReadMilliseconds;
}

bool TakeDirectory(const DirHandle& parent, const TableEntry& entry, ReadAheadDirectory& taken) {
  Pool& pool = *g_pool;
  pool.haveLast = false;
  pool.lastExpanded = false;
  const Lookup wanted{parent.opened.st_dev, parent.opened.st_ino, entry.hostName};
  g_takenAhead.TakeHandedOver(pool);
  ReadAheadByPlace::node_type handed = g_takenAhead.Take(pool, wanted);
  std::shared_ptr<Item> item;
  if (!handed) TakeFromPool(pool, wanted, item, handed);
  WakeForHandedBackBatch(pool);
  if (!item && !handed) return false;
  bool expanded = false;
  if (!TakeResult(pool, item, std::move(handed), taken, expanded)) return false;
  if (taken.fd < 0) return false;
  // A walk that only lists (its matches' details fetched with the read)
  // shows a directory as it was when it was read. While nothing of ours has
  // happened since the read began (no change, no program started, no wait
  // for the user) and it is moments old, the worker's own stat of this
  // descriptor stands for one taken now: it tells the same directory (the
  // descriptor's, which never changes) and the mtime the table was read
  // against, a clock tick after the last change; a change another process
  // makes after the read is seen as if made just after the visit. Every
  // other walk, and a read older than that, is checked now, as a cached
  // table is, so that a walk whose visits act finds each directory as it is
  // when entered. On a drive far away the look costs the walk's thread a
  // round trip per directory.
  const bool readMomentsAgo =
      pool.detailsMask != nullptr && ReadMomentsAgoWithNothingOfOursSince(*taken.table);
  if (!readMomentsAgo && fstat(taken.fd, &taken.st) != 0) {
    close(taken.fd);
    taken.fd = -1;
    return false;
  }
  if (!taken.table->StillFresh(taken.st) || taken.table->generation != CurrentGeneration()) {
    // What was queued below it came from what it no longer holds.
    std::lock_guard<SpinningMutex> lock(pool.mutex);
    DropEverything(pool);
    WakeForHandedBack(pool);
    pool.haveLast = false;
    taken.table.reset();
    return true;
  }
  pool.lastExpanded = expanded;
  // The walk's own thread alone sets the mask, at the start of a walk.
  taken.asRead = readMomentsAgo;
  return true;
}

}  // namespace

// Read-ahead never ends a walk for want of memory: without it, the walk reads
// the directory itself and meets the shortage as it always would.
void ReadAheadSubdirectories(const std::function<bool(const std::string& dosName)>& wanted, bool everyOneBelow,
                             std::string_view detailsMask) {
  if (ThreadCount() <= 1) return;
  try {
    QueueSubdirectories(wanted, everyOneBelow, detailsMask);
  } catch (const std::bad_alloc&) {
  }
}

bool WorkersAllowed() { return ThreadCount() > 1; }

bool TakeReadAhead(const DirHandle& parent, const TableEntry& entry, ReadAheadDirectory& taken) {
  if (g_pool == nullptr) return false;
  try {
    return TakeDirectory(parent, entry, taken);
  } catch (const std::bad_alloc&) {
    if (taken.fd >= 0) close(taken.fd);
    taken = ReadAheadDirectory{};
    return false;
  }
}

// Never more than two handfuls wait on the walk's side: a walk that takes
// nothing more from the workers closes and frees for itself.
void RetireDescriptor(int fd) {
  if (g_pool == nullptr || !g_pool->anyWorker || g_retiredDescriptors.size() >= 2 * kRetiredHandful) {
    close(fd);
    return;
  }
  try {
    g_retiredDescriptors.push_back(fd);
  } catch (const std::bad_alloc&) {
    close(fd);
  }
}

void RetireTable(std::shared_ptr<const NameTable> table) {
  if (g_pool == nullptr || !g_pool->anyWorker || table.use_count() > 1 ||
      g_retiredTables.size() >= 2 * kRetiredHandful)
    return;
  try {
    g_retiredTables.push_back(std::move(table));
  } catch (const std::bad_alloc&) {
  }
}

void StopReadAhead() {
  CloseRetired(g_retiredDescriptors, g_retiredTables);
  if (g_pool != nullptr) {
    {
      std::lock_guard<SpinningMutex> lock(g_pool->mutex);
      g_pool->stopping = true;
      ++g_pool->changes;
    }
    g_pool->work.notify_all();
    for (pthread_t worker : g_pool->workers) pthread_join(worker, nullptr);
    // With the workers gone, what the walk held is reclaimed here.
    DropEverything(*g_pool);
    FreeItems(ReclaimHandedBack(g_pool->queue, g_pool->handedBack));
    CloseRetired(g_pool->retiredDescriptors, g_pool->retiredTables);
    delete g_pool;
    g_pool = nullptr;
  }
  g_threads = 0;
}

}  // namespace dos
