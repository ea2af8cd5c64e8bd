// The read-ahead's queue on its own: sequences of the walk's and the
// workers' operations, each followed by the check of the queue's invariant.
#include "platform/file_system/read_ahead_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using dos::ReadAheadItem;
using dos::ReadAheadPlace;
using dos::ReadAheadQueue;
using dos::ReadAheadState;

// A directory is written "LOOKUP=PLACE" or just "PLACE" (its lookup then
// being its place): "0.2" is the third subdirectory of the first one.
struct Named {
  std::string lookup;
  ReadAheadPlace place;
};

Named Parse(const std::string& text) {
  Named named;
  std::string placeText = text;
  if (auto equals = text.find('='); equals != std::string::npos) {
    named.lookup = text.substr(0, equals);
    placeText = text.substr(equals + 1);
  } else {
    named.lookup = text;
  }
  std::istringstream in(placeText);
  for (std::string part; std::getline(in, part, '.');) named.place.push_back(static_cast<std::uint32_t>(std::stoul(part)));
  return named;
}

dos::ReadAheadLookup LookupOf(const std::string& lookup) { return {1, 2, lookup}; }

enum class Op {
  kAdd,         // names: the directories queued
  kBegin,       // expect: the one begun, or "none"
  kFinish,      // names[0] finished, names[1..] its children; expect "kept" or "passed"
  kTake,        // names[0]; expect "none", "dropped", "reading" or "done"
  kTakeRead,    // names[0] the most; expect the places moved, "," between them
  kDropBefore,  // names[0] the place
  kDropAll,
  kHandOver,    // names[0] to the walk without the mutex; expect "handed over" or "none"
  kReclaim,     // names[0], handed over, back from the walk
};

struct Step {
  Op op;
  std::vector<std::string> names;
  std::string expect;
};

struct Sequence {
  const char* name;
  std::size_t window;
  std::vector<Step> steps;
  // Every directory made, in the order made, with its state at the end:
  // "0:done 1:dropped"; then the counts "| queued N outstanding M".
  std::string end;
};

const char* StateName(ReadAheadState state) {
  switch (state) {
    case ReadAheadState::kWaiting:
      return "waiting";
    case ReadAheadState::kReading:
      return "reading";
    case ReadAheadState::kDone:
      return "done";
    case ReadAheadState::kHandedOver:
      return "handed over";
    case ReadAheadState::kDropped:
      return "dropped";
  }
  return "?";
}

class ReadAheadQueueSequence : public ::testing::TestWithParam<Sequence> {
 protected:
  std::shared_ptr<ReadAheadItem> Make(const std::string& text) {
    Named named = Parse(text);
    auto item = std::make_shared<ReadAheadItem>();
    item->place = named.place;
    item->lookup = LookupOf(named.lookup);
    made_.push_back({text, item});
    return item;
  }
  std::shared_ptr<ReadAheadItem> Find(const std::string& text) {
    for (auto& [name, item] : made_)
      if (name == text) return item;
    ADD_FAILURE() << "no directory " << text << " was made";
    return std::make_shared<ReadAheadItem>();
  }
  std::string Run(const Step& step) {
    switch (step.op) {
      case Op::kAdd: {
        std::vector<std::shared_ptr<ReadAheadItem>> items;
        for (const std::string& name : step.names) items.push_back(Make(name));
        queue_.Add(items);
        return "";
      }
      case Op::kBegin: {
        auto item = queue_.Begin();
        if (!item) return "none";
        for (auto& [name, made] : made_)
          if (made == item) return name;
        return "?";
      }
      case Op::kFinish: {
        auto item = Find(step.names.at(0));
        std::vector<std::shared_ptr<ReadAheadItem>> children;
        for (std::size_t k = 1; k < step.names.size(); ++k) children.push_back(Make(step.names[k]));
        return queue_.Finish(*item, -1, nullptr, children) ? "kept" : "passed";
      }
      case Op::kTake: {
        auto item = queue_.Take(LookupOf(Parse(step.names.at(0)).lookup));
        return item ? StateName(item->state.load()) : "none";
      }
      case Op::kTakeRead: {
        ReadAheadQueue::ByPlace before = taken_;
        queue_.TakeRead(std::stoul(step.names.at(0)), taken_);
        std::string moved;
        for (auto& [place, item] : taken_) {
          if (before.count(place) != 0) continue;
          for (auto& [name, made] : made_)
            if (made == item) moved += (moved.empty() ? "" : ",") + name;
        }
        return moved;
      }
      case Op::kDropBefore: {
        const ReadAheadPlace place = Parse(step.names.at(0)).place;
        queue_.DropBefore(&place);
        return "";
      }
      case Op::kDropAll:
        queue_.DropBefore(nullptr);
        return "";
      case Op::kHandOver: {
        auto node = queue_.HandOver(*Find(step.names.at(0)));
        if (!node) return "none";
        handed_.push_back(std::move(node));
        return StateName(handed_.back().mapped()->state.load());
      }
      case Op::kReclaim: {
        auto item = Find(step.names.at(0));
        queue_.Reclaim(*item);
        for (auto it = handed_.begin(); it != handed_.end(); ++it)
          if (it->mapped() == item) {
            handed_.erase(it);
            break;
          }
        return "";
      }
    }
    return "?";
  }
  std::string End() const {
    std::string text;
    for (auto& [name, item] : made_) text += name + ":" + StateName(item->state.load()) + " ";
    return text + "| queued " + std::to_string(queue_.Size()) + " outstanding " + std::to_string(queue_.Outstanding());
  }

  ReadAheadQueue queue_;
  ReadAheadQueue::ByPlace taken_;
  std::vector<ReadAheadQueue::ByPlace::node_type> handed_;
  std::vector<std::pair<std::string, std::shared_ptr<ReadAheadItem>>> made_;
};

TEST_P(ReadAheadQueueSequence, GivesEachResultAndKeepsItsInvariant) {
  const Sequence& sequence = GetParam();
  queue_.SetWindow(sequence.window);
  for (std::size_t k = 0; k < sequence.steps.size(); ++k) {
    const Step& step = sequence.steps[k];
    EXPECT_EQ(Run(step), step.expect) << "step " << k;
    queue_.CheckInvariant();
  }
  EXPECT_EQ(End(), sequence.end);
}

const Sequence kSequences[] = {
    {"BeginsInTheWalksOrder", 4,
     {{Op::kAdd, {"1", "0"}, ""}, {Op::kAdd, {"0.1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "0.1"},
      {Op::kBegin, {}, "1"}, {Op::kBegin, {}, "none"}},
     "1:reading 0:reading 0.1:reading | queued 3 outstanding 3"},
    {"LeavesOutALookupOrAPlaceQueuedAlready", 4,
     {{Op::kAdd, {"0", "0"}, ""}, {Op::kAdd, {"other=0", "1"}, ""}, {Op::kAdd, {"1=2"}, ""}},
     "0:waiting 0:waiting other=0:waiting 1:waiting 1=2:waiting | queued 2 outstanding 0"},
    {"BeginsNoMoreThanAWindow", 2,
     {{Op::kAdd, {"0", "1", "2"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"}, {Op::kBegin, {}, "none"}},
     "0:reading 1:reading 2:waiting | queued 3 outstanding 2"},
    // A directory the walk needs soon, behind one read far ahead, has a
    // second window; the window counts those still read that the walk passed.
    {"BeginsUpToTwoWindowsForOneTheWalkNeedsFirst", 1,
     {{Op::kAdd, {"5"}, ""}, {Op::kBegin, {}, "5"}, {Op::kAdd, {"1", "2"}, ""}, {Op::kBegin, {}, "1"},
      {Op::kBegin, {}, "none"}, {Op::kTake, {"2"}, "dropped"}, {Op::kAdd, {"3"}, ""}, {Op::kBegin, {}, "none"}},
     "5:reading 1:reading 2:dropped 3:waiting | queued 2 outstanding 2"},
    {"QueuesTheChildrenOfAFinishedDirectoryBelowIt", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kFinish, {"0", "0.0", "0.1"}, "kept"},
      {Op::kBegin, {}, "0.0"}},
     "0:done 1:waiting 0.0:reading 0.1:waiting | queued 4 outstanding 2"},
    {"TakesAWaitingOneDroppedAndDropsThoseBeforeIt", 4,
     {{Op::kAdd, {"0", "1", "2"}, ""}, {Op::kBegin, {}, "0"}, {Op::kFinish, {"0"}, "kept"},
      {Op::kTake, {"1"}, "dropped"}},
     "0:dropped 1:dropped 2:waiting | queued 1 outstanding 0"},
    {"TakesOneBeingReadForTheWorkerToFinish", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kTake, {"0"}, "reading"},
      {Op::kFinish, {"0", "0.0"}, "kept"}},
     "0:done 1:waiting 0.0:waiting | queued 2 outstanding 0"},
    {"TakesTheReadOnesAfterItPastOneBeingRead", 4,
     {{Op::kAdd, {"0", "1", "2", "3"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"}, {Op::kBegin, {}, "2"},
      {Op::kFinish, {"0"}, "kept"}, {Op::kFinish, {"1"}, "kept"}, {Op::kTake, {"0"}, "done"},
      {Op::kTakeRead, {"8"}, "1"}, {Op::kFinish, {"2"}, "kept"}, {Op::kTakeRead, {"8"}, "2"}},
     "0:done 1:done 2:done 3:waiting | queued 1 outstanding 0"},
    {"TakesTheReadOnesBehindOneBeingRead", 4,
     {{Op::kAdd, {"0", "1", "2", "3"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"}, {Op::kBegin, {}, "2"},
      {Op::kFinish, {"2"}, "kept"}, {Op::kFinish, {"1"}, "kept"}, {Op::kTakeRead, {"8"}, "1,2"},
      {Op::kTake, {"0"}, "reading"}, {Op::kFinish, {"0"}, "kept"}},
     "0:done 1:done 2:done 3:waiting | queued 1 outstanding 0"},
    {"TakesNoMoreReadOnesThanAsked", 4,
     {{Op::kAdd, {"0", "1", "2"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"}, {Op::kBegin, {}, "2"},
      {Op::kFinish, {"0"}, "kept"}, {Op::kFinish, {"1"}, "kept"}, {Op::kFinish, {"2"}, "kept"},
      {Op::kTakeRead, {"2"}, "0,1"}, {Op::kTakeRead, {"2"}, ""}},
     "0:done 1:done 2:done | queued 1 outstanding 1"},
    {"PassesOneBeingReadThatTheWalkWentBy", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kTake, {"1"}, "dropped"},
      {Op::kFinish, {"0", "0.0"}, "passed"}},
     "0:dropped 1:dropped 0.0:waiting | queued 0 outstanding 0"},
    {"DropsThoseBeforeAPlace", 4,
     {{Op::kAdd, {"0", "0.1", "1", "2"}, ""}, {Op::kBegin, {}, "0"}, {Op::kFinish, {"0"}, "kept"},
      {Op::kBegin, {}, "0.1"}, {Op::kDropBefore, {"1"}, ""}, {Op::kTake, {"0.1"}, "none"}},
     "0:dropped 0.1:reading 1:waiting 2:waiting | queued 2 outstanding 1"},
    // A walk begun again queues a directory at the place of one still being
    // read from before: both count among those outstanding until each ends.
    {"CountsTwoAtOnePlaceWhileTheOneDroppedIsStillRead", 4,
     {{Op::kAdd, {"0"}, ""}, {Op::kBegin, {}, "0"}, {Op::kDropAll, {}, ""}, {Op::kAdd, {"again=0"}, ""},
      {Op::kBegin, {}, "again=0"}, {Op::kFinish, {"0"}, "passed"}, {Op::kTake, {"again=0"}, "reading"},
      {Op::kFinish, {"again=0"}, "kept"}},
     "0:dropped again=0:done | queued 0 outstanding 0"},
    // Handed over to the walk, a directory leaves the queue at once but
    // keeps its place in the window until the walk hands it back.
    {"CountsOneHandedOverInTheWindowUntilReclaimed", 2,
     {{Op::kAdd, {"0", "1", "2"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"},
      {Op::kFinish, {"0"}, "kept"}, {Op::kHandOver, {"0"}, "handed over"}, {Op::kBegin, {}, "none"},
      {Op::kReclaim, {"0"}, ""}, {Op::kBegin, {}, "2"}},
     "0:dropped 1:reading 2:reading | queued 2 outstanding 2"},
    {"HandsOverNeitherOneTakenWhileReadNorOnePassed", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kBegin, {}, "1"}, {Op::kHandOver, {"1"}, "none"},
      {Op::kTake, {"0"}, "reading"}, {Op::kFinish, {"0"}, "kept"}, {Op::kHandOver, {"0"}, "none"},
      {Op::kDropAll, {}, ""}, {Op::kFinish, {"1"}, "passed"}, {Op::kHandOver, {"1"}, "none"}},
     "0:done 1:dropped | queued 0 outstanding 0"},
    // The walk asks the queue for one handed over: it is not there, and
    // neither dropping everything nor a walk begun again frees its place.
    {"KeepsOneHandedOverOutOfTakesAndDrops", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kFinish, {"0", "0.0"}, "kept"},
      {Op::kHandOver, {"0"}, "handed over"}, {Op::kTake, {"0"}, "none"}, {Op::kTake, {"0.0"}, "dropped"},
      {Op::kDropAll, {}, ""}, {Op::kAdd, {"again=0"}, ""}, {Op::kBegin, {}, "again=0"}, {Op::kReclaim, {"0"}, ""}},
     "0:dropped 1:dropped 0.0:dropped again=0:reading | queued 1 outstanding 1"},
    {"DropsEverything", 4,
     {{Op::kAdd, {"0", "1"}, ""}, {Op::kBegin, {}, "0"}, {Op::kDropAll, {}, ""}, {Op::kFinish, {"0"}, "passed"},
      {Op::kTake, {"1"}, "none"}, {Op::kBegin, {}, "none"}},
     "0:dropped 1:dropped | queued 0 outstanding 0"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ReadAheadQueueSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// One directory queued at the first place and begun by a worker; null when
// the queue would not begin it.
std::shared_ptr<ReadAheadItem> AddAndBeginOne(ReadAheadQueue& queue) {
  auto item = std::make_shared<ReadAheadItem>();
  item->place = {0};
  item->lookup = LookupOf("0");
  std::vector<std::shared_ptr<ReadAheadItem>> made{item};
  queue.Add(made);
  return queue.Begin() == item ? item : nullptr;
}

// A directory read and then passed by the walk holds a descriptor that only
// the queue can close.
TEST(ReadAheadQueue, ClosesTheDescriptorOfAReadDirectoryItDrops) {
  ReadAheadQueue queue;
  queue.SetWindow(2);
  const std::shared_ptr<ReadAheadItem> item = AddAndBeginOne(queue);
  ASSERT_NE(item, nullptr);
  const int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<std::shared_ptr<ReadAheadItem>> none;
  ASSERT_TRUE(queue.Finish(*item, fd, nullptr, none));
  queue.DropBefore(nullptr);
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(item->fd, -1);
}

TEST(ReadAheadQueue, ClosesWhatAWorkerFinishesForOneTheWalkPassed) {
  ReadAheadQueue queue;
  queue.SetWindow(2);
  const std::shared_ptr<ReadAheadItem> item = AddAndBeginOne(queue);
  ASSERT_NE(item, nullptr);
  queue.DropBefore(nullptr);
  const int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<std::shared_ptr<ReadAheadItem>> none;
  EXPECT_FALSE(queue.Finish(*item, fd, nullptr, none));
  EXPECT_FALSE(IsOpen(fd));
}

// Workers push what they read from several threads at once while the walk
// takes the list whole: every item arrives once, with what its pusher wrote
// into it before the push (ThreadSanitizer checks the orderings).
TEST(ReadAheadHandOverList, GivesEveryItemPushedFromManyThreadsOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::unique_ptr<ReadAheadItem>> items;
  for (int k = 0; k < kThreads * kEach; ++k) items.push_back(std::make_unique<ReadAheadItem>());
  dos::ReadAheadHandOverList list;
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t)
    pushers.emplace_back([&, t] {
      for (int k = t * kEach; k < (t + 1) * kEach; ++k) {
        items[k]->fd = k;
        list.Push(*items[k]);
      }
    });
  std::vector<int> seen(kThreads * kEach, 0);
  for (int taken = 0; taken < kThreads * kEach;)
    for (ReadAheadItem* item = list.TakeAll(); item != nullptr; item = item->nextHandedOver) {
      ASSERT_GE(item->fd, 0);
      ASSERT_LT(item->fd, kThreads * kEach);
      ++seen[item->fd];
      ++taken;
    }
  for (std::thread& pusher : pushers) pusher.join();
  EXPECT_TRUE(list.Empty());
  for (int k = 0; k < kThreads * kEach; ++k) EXPECT_EQ(seen[k], 1) << "item " << k;
}

// The check is real: an item whose state disagrees with where the queue
// keeps it stops the program.
TEST(ReadAheadQueueDeathTest, TheCheckStopsAtAStateThatDisagreesWithItsList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ReadAheadQueue queue;
  queue.SetWindow(2);
  const std::shared_ptr<ReadAheadItem> item = AddAndBeginOne(queue);
  ASSERT_NE(item, nullptr);
  item->state = ReadAheadState::kWaiting;
  EXPECT_DEATH(queue.CheckInvariant(), "read-ahead queue: a waiting item");
  item->state = ReadAheadState::kHandedOver;
  EXPECT_DEATH(queue.CheckInvariant(), "read-ahead queue: an item handed over is queued");
  item->state = ReadAheadState::kReading;
}

TEST(ReadAheadQueueDeathTest, TheCheckStopsAtAHandedOverCountThatDisagrees) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ReadAheadQueue queue;
  queue.SetWindow(2);
  const std::shared_ptr<ReadAheadItem> item = AddAndBeginOne(queue);
  ASSERT_NE(item, nullptr);
  std::vector<std::shared_ptr<ReadAheadItem>> none;
  ASSERT_TRUE(queue.Finish(*item, -1, nullptr, none));
  auto node = queue.HandOver(*item);
  ASSERT_TRUE(node);
  // Handed back without the queue's knowing.
  item->state = ReadAheadState::kDropped;
  EXPECT_DEATH(queue.CheckInvariant(), "read-ahead queue: ");
  item->state = ReadAheadState::kHandedOver;
  queue.Reclaim(*item);
}

}  // namespace
