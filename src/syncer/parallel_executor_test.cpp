// The executor with more than one change at a time. The kind's calls wait
// for the test to let them end, so which changes overlap, in which order they
// end and what the operator sees follow from the test's own steps, never
// from how fast the machine is.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/interruption.hpp"
#include "syncer/executor.hpp"
#include "syncer/judges.hpp"
#include "syncer/printing.hpp"
#include "syncer/progress.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

using namespace std::chrono_literals;

// A kind whose every call says what it does (through the console, as the
// kinds do), notes its start, waits until the test opens it, and notes its
// end. Thread-safe: the changes of a parallel run call it at once.
class GatedKind : public Crud, public MemberChanger {
 public:
  explicit GatedKind(Console& console) : console(console) {}

  Result<void> Create(entity::ResourceData& r) override { return call("create", r); }
  Result<void> Update(const std::string&, entity::ResourceData& r) override {
    return call("update", r);
  }
  Result<void> Delete(const std::string&, entity::ResourceData& r) override {
    return call("delete", r);
  }
  Result<void> AddMembers(const std::string& id, const std::vector<std::string>&) override {
    return call("add " + id);
  }
  Result<void> RemoveMembers(const std::string& id, const std::vector<std::string>&) override {
    return call("remove " + id);
  }

  /// Lets `what` ("create 3") end, or every call when `what` is empty.
  void open(const std::string& what = "") {
    std::lock_guard lock(mutex);
    if (what.empty()) everything = true;
    opened.insert(what);
    changed.notify_all();
  }
  /// Waits until every call of `calls` has started; false if that does not
  /// happen within a minute (a run that does not overlap them never does).
  bool waitStarted(const std::vector<std::string>& calls) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] {
      for (const auto& c : calls)
        if (!started.contains(c)) return false;
      return true;
    });
  }
  std::vector<std::string> eventsSoFar() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::set<std::string> failing;

 private:
  Result<void> call(const char* verb, entity::ResourceData& r) {
    return call(std::string(verb) + " " + r.TargetSystemId());
  }
  Result<void> call(const std::string& what) {
    console.out() << "kind: working on " << what << "\n";
    std::unique_lock lock(mutex);
    started.insert(what);
    events.push_back("start " + what);
    changed.notify_all();
    changed.wait(lock, [&] { return everything || opened.contains(what); });
    events.push_back("end " + what);
    if (failing.contains(what)) return fail("{} refused", what);
    return {};
  }

  Console& console;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> started, opened;
  std::vector<std::string> events;
  bool everything = false;
};

// A console whose output a test may wait for while the run goes on: the
// executor prints each change's lines in one piece, so a test sees that a
// change has ended and been printed before it lets the next one end.
class WatchedConsole : public Console {
 public:
  std::ostream& out() override { return outOf(stream); }
  std::ostream& err() override { return stream; }
  bool readLine(std::string&) override { return false; }
  bool waitPrinted(const std::string& text) {
    std::unique_lock lock(buffer.mutex);
    return buffer.changed.wait_for(lock, 60s,
                                   [&] { return buffer.text.find(text) != std::string::npos; });
  }
  std::string output() {
    std::lock_guard lock(buffer.mutex);
    return buffer.text;
  }

 private:
  struct Buffer : std::streambuf {
    int overflow(int c) override {
      char ch = static_cast<char>(c);
      if (c != EOF) xsputn(&ch, 1);
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      std::lock_guard lock(mutex);
      text.append(s, static_cast<size_t>(n));
      changed.notify_all();
      return n;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
  } buffer;
  std::ostream stream{&buffer};
};

class AtomicInterruption : public Interruption {
 public:
  bool requested() const override { return raised; }
  std::atomic<bool> raised{false};
};

std::shared_ptr<DiffAction> change(const char* type, std::int64_t id) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = std::to_string(id);
  a->Email = fmt::format("smb{}@morna.example", id);
  a->Data = ferroxtest::smb(id, fmt::format("Mailbox {}", id));
  return a;
}

const ExecutionTypeJudgeImpl::Map byType = {{DiffCreate, {ExecutionIamApi}},
                                            {DiffUpdate, {ExecutionIamApi}},
                                            {DiffDelete, {ExecutionIamApi}},
                                            {DiffMemberUpdate, {ExecutionIamApi}}};

ExecutorOptions parallel(int n) {
  return {.AllowedExecutionTypes = {ExecutionIamApi}, .Parallel = n};
}

// The lines the run prints for change `i`: its counter, then the kind's.
std::string block(const ResourceDataDiff& diff, size_t i, const std::string& kindSays) {
  return fmt::format("[{:3}/{:3}] Action to process: {}\n", i + 1, diff.size(),
                     actionText(*diff[i], true)) +
         "kind: working on " + kindSays + "\n";
}

// Up to N changes of a phase at once, the phases one after the other, and
// each change's lines printed in one piece when it ends, in the order they end.
TEST(ParallelExecutor, ChangesOfAPhaseOverlapAndEachIsPrintedWholeWhenItEnds) {
  WatchedConsole console;
  auto kind = std::make_shared<GatedKind>(console);
  ResourceDataDiff diff = {change(DiffDelete, 1), change(DiffDelete, 2), change(DiffCreate, 3),
                           change(DiffCreate, 4), change(DiffCreate, 5), change(DiffCreate, 6)};
  auto executor = NewCrudDiffExecutor(kind, kind, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({}), console);
  std::vector<std::string> blocks;  // as printed: the change before it has run
  for (size_t i = 0; i < diff.size(); ++i)
    blocks.push_back(block(diff, i, fmt::format("{} {}", diff[i]->Type, i + 1)));
  Result<void> result;
  std::thread run([&] { result = executor->Execute(diff, parallel(3)); });
  // The order the test lets them end in, each printed before the next ends.
  const std::pair<size_t, const char*> endings[] = {{1, "delete 2"}, {0, "delete 1"},
                                                    {4, "create 5"}, {2, "create 3"},
                                                    {5, "create 6"}, {3, "create 4"}};

  ASSERT_TRUE(kind->waitStarted({"delete 1", "delete 2"})) << "the deletes did not overlap";
  for (const auto& [i, call] : endings) {
    if (i == 4) {
      ASSERT_TRUE(kind->waitStarted({"create 3", "create 4", "create 5"}))
          << "three creates did not run at once";
    }
    if (i == 5) {
      ASSERT_TRUE(kind->waitStarted({"create 6"}));
    }
    kind->open(call);
    ASSERT_TRUE(console.waitPrinted(blocks[i])) << call << ": " << console.output();
  }
  run.join();

  ASSERT_TRUE(result);
  auto events = kind->eventsSoFar();
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e); };
  EXPECT_LT(at("end delete 1"), at("start create 3"))
      << "a create started before the deletes ended";
  EXPECT_LT(at("end delete 2"), at("start create 3"));
  EXPECT_LT(at("end create 5"), at("start create 6")) << "a fourth create ran beside three";
  for (const auto& a : diff)
    EXPECT_EQ(a->ExecutionResult, ExecutionSuccess) << a->TargetSystemResourceId;
  std::string expected =
      "Got a total of 6 actions that need to be executed. Now starting execution.\n";
  for (const auto& [i, call] : endings) expected += blocks[i];
  EXPECT_EQ(console.output(), expected);
}

// With questions, the operator answers every change of a phase first, in the
// plan's order and before any of them runs; only the accepted ones run.
TEST(ParallelExecutor, QuestionsOfAPhaseComeFirstThenTheAcceptedChangesRun) {
  StringConsole console("y\nno\ny\n");
  auto kind = std::make_shared<GatedKind>(console);
  kind->open();
  ResourceDataDiff diff = {change(DiffCreate, 1), change(DiffCreate, 2), change(DiffCreate, 3)};
  auto executor = NewCrudDiffExecutor(kind, kind, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({DiffCreate}), console);
  ASSERT_TRUE(executor->Execute(diff, parallel(4)));

  EXPECT_EQ(diff[0]->ExecutionResult, ExecutionSuccess);
  EXPECT_EQ(diff[1]->ExecutionResult, ExecutionSkipped);
  EXPECT_EQ(diff[1]->Msg, "User did not confirm execution");
  EXPECT_EQ(diff[2]->ExecutionResult, ExecutionSuccess);
  auto events = kind->eventsSoFar();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"end create 1", "end create 3", "start create 1",
                                              "start create 3"}));
  std::string out = console.output();
  size_t lastQuestion = out.rfind("[y]: "), firstWork = out.find("kind: working on");
  ASSERT_NE(firstWork, std::string::npos) << out;
  EXPECT_LT(lastQuestion, firstWork) << "a change ran before every question was answered: " << out;
  EXPECT_LT(out.find("[  1/  3]"), out.find("[  2/  3]")) << out;
  EXPECT_LT(out.find("[  2/  3]"), out.find("[  3/  3]")) << out;
}

// A failed change is reported in its own lines; the others of its phase and
// the later phases go on.
TEST(ParallelExecutor, AFailureStopsNoOtherChange) {
  StringConsole console;
  auto kind = std::make_shared<GatedKind>(console);
  kind->failing = {"create 2"};
  kind->open();
  ResourceDataDiff diff = {change(DiffCreate, 1), change(DiffCreate, 2), change(DiffCreate, 3),
                           change(DiffMemberUpdate, 4)};
  diff[3]->MembersToAdd = std::vector<std::string>{"a"};
  auto executor = NewCrudDiffExecutor(kind, kind, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({}), console);
  const std::string second = block(diff, 1, "create 2");  // as printed: before the run
  ASSERT_TRUE(executor->Execute(diff, parallel(3)));

  const char* results[] = {ExecutionSuccess, ExecutionError, ExecutionSuccess, ExecutionSuccess};
  for (size_t i = 0; i < diff.size(); ++i) EXPECT_EQ(diff[i]->ExecutionResult, results[i]) << i;
  EXPECT_TRUE(diff[1]->Msg.ends_with("Original error message was create 2 refused.\n"))
      << diff[1]->Msg;
  std::string out = console.output();
  EXPECT_NE(out.find(second + diff[1]->Msg + "Execution failed with an error.\n"),
            std::string::npos)
      << out;
}

// An interrupt lets the changes in progress end and starts no other; the
// rest keep no outcome and are counted as left undone.
TEST(ParallelExecutor, AnInterruptLetsTheChangesInProgressEnd) {
  StringConsole console;
  auto kind = std::make_shared<GatedKind>(console);
  ResourceDataDiff diff = {change(DiffCreate, 1), change(DiffCreate, 2), change(DiffCreate, 3),
                           change(DiffCreate, 4)};
  auto executor = NewCrudDiffExecutor(kind, kind, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({}), console);
  AtomicInterruption interruption;
  ExecutorOptions options = parallel(2);
  options.Interrupt = &interruption;
  Result<void> result;
  std::thread run([&] { result = executor->Execute(diff, options); });
  ASSERT_TRUE(kind->waitStarted({"create 1", "create 2"}));
  interruption.raised = true;
  kind->open();
  run.join();

  ASSERT_TRUE(result);
  EXPECT_EQ(diff[0]->ExecutionResult, ExecutionSuccess);
  EXPECT_EQ(diff[1]->ExecutionResult, ExecutionSuccess);
  for (size_t i : {2, 3}) {
    EXPECT_EQ(diff[i]->ExecutionResult, "") << i;
    EXPECT_EQ(diff[i]->Msg, "Not executed: the run was interrupted") << i;
  }
  EXPECT_EQ(kind->eventsSoFar().size(), 4u) << "only the two changes in progress ran";
  EXPECT_NE(console.output().find("Interrupted: 2 of 4 actions are left undone.\n"),
            std::string::npos)
      << console.output();
}

// A dry run settles every change as the sequential run does, without the kind.
TEST(ParallelExecutor, DryRunSettlesEveryChangeLikeTheSequentialRun) {
  std::string outputs[2];
  for (int n : {1, 4}) {
    StringConsole console;
    auto kind = std::make_shared<GatedKind>(console);
    ResourceDataDiff diff = {change(DiffDelete, 1), change(DiffCreate, 2), change(DiffCreate, 3)};
    auto executor = NewCrudDiffExecutor(kind, kind, NewExecutionTypeJudgeImpl(byType, {}),
                                        NewConfirmationJudgeImpl({DiffDelete}), console);
    ExecutorOptions options = parallel(n);
    options.DryRun = true;
    ASSERT_TRUE(executor->Execute(diff, options));
    for (const auto& a : diff) EXPECT_EQ(a->ExecutionResult, ExecutionSkipped) << n;
    EXPECT_TRUE(kind->eventsSoFar().empty()) << n;
    outputs[n == 1 ? 0 : 1] = console.output();
  }
  EXPECT_EQ(outputs[1], outputs[0]);
}

// The progress line: in place on a terminal, else a plain line at most every
// 30 seconds, with an estimate once a change that ran has ended.
TEST(ProgressLine, InPlaceOnATerminalElseEveryThirtySeconds) {
  for (bool terminal : {true, false}) {
    StringConsole console;
    FakeClock clock;
    ProgressLine progress(console, clock, terminal, 4);
    progress.started();
    progress.show();
    clock.advance(10s);
    progress.ended(true);
    progress.started();
    progress.show();
    clock.advance(20s);
    progress.show();
    progress.hide();
    if (terminal) {
      EXPECT_EQ(console.output(),
                "\r\x1b[KProgress: 0/4 done, 1 in flight, 0s elapsed"
                "\r\x1b[KProgress: 1/4 done, 1 in flight, 10s elapsed, about 30s left"
                "\r\x1b[KProgress: 1/4 done, 1 in flight, 30s elapsed, about 1m30s left"
                "\r\x1b[K");
    } else {
      EXPECT_EQ(console.output(),
                "Progress: 1/4 done, 1 in flight, 30s elapsed, about 1m30s left\n");
    }
  }
}

}  // namespace
}  // namespace ferroxctl::syncer
