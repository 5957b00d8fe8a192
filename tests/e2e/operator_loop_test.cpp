// The operator's loop around a sync, as seen from a terminal, a script or a
// cron job: the exit status, the end of a run, Ctrl-C and the output stream.
// sync dbl against a private institution is the vehicle; the engine behaves
// the same for every kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "support/interruption.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"
#include "testing/terminal.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;
namespace fx = morna::ferroxapi;

constexpr const char* kBoard = R"(- identifier: 7
  type: groupMembers
  displayName: Board
  primaryEmail: board7@morna.example
  orgKey: morna
  ownerGroup: morna-vs
  memberGroups: [morna-vs]
)";

class OperatorLoop : public ::testing::Test {
 protected:
  void SetUp() override { ferroxtest::spit(home / "dbls/a.yaml", kBoard); }
  Strings words(Strings extra) const {
    Strings w = {"sync", "dbl", "-f", "dbls"};
    w.insert(w.end(), extra.begin(), extra.end());
    return w;
  }
  ProcessResult sync(Strings extra, const std::string& input = "") {
    return home.run(words(std::move(extra)), input);
  }
  bool list(int number) {
    return !institution.find("(cn=morna-dbl-" + std::to_string(number) + ")").empty();
  }
  // The latest report of `type` ("" when none was written).
  std::string report(const char* type) {
    std::string latest;
    for (const auto& name : home.reports())
      if (name.find(type) != std::string::npos) latest = ferroxtest::slurp(home / ("tmp/" + name));
    return latest;
  }
  static std::string lastLine(const std::string& out) {
    auto end = out.size() - (out.ends_with('\n') ? 1 : 0);
    return out.substr(out.rfind('\n', end - 1) + 1);
  }

  // The seed holds lists 1, 42 and 123, which the folder does not: a first
  // run deletes them and creates list 7 with its members.
  ferroxtest::PrivateInstitution institution{
      ferroxtest::slurp(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/org.ldif")};
  ferroxtest::TempDir settings;
  ferroxtest::OperatorHome home{institution.writeSettings(settings.path()),
                                ferroxtest::institutionCredentials(institution)};
};

// "Nothing to do", "changes pending" and "failed" are told apart by the
// status alone; without --detailedExitCode pending changes are a success.
TEST_F(OperatorLoop, ExitStatusTellsPendingFailedAndDoneApart) {
  const std::string seeded = institution.dump();
  auto dryRun = sync({"--dryRun", "--skipConfirmation", "--detailedExitCode"});
  EXPECT_EQ(dryRun.status, 2) << dryRun.out;
  EXPECT_EQ(sync({"--dryRun", "--skipConfirmation"}).status, 0);
  auto declined = sync({"--detailedExitCode", "--noBrowser"}, "n\n");
  EXPECT_EQ(declined.status, 2) << declined.out;
  auto onlyAdds = sync({"--detailedExitCode", "--noBrowser"}, "y\nn\nn\nn\n");
  EXPECT_EQ(onlyAdds.status, 2) << "the deletes were declined: " << onlyAdds.out;
  ASSERT_TRUE(list(7));
  EXPECT_TRUE(list(1) && list(42) && list(123));

  // The provisioning service refuses the deletes: status 1 after every
  // change and the post-execution report, with the summary as the last line.
  institution.ferroxapi().setScript({fx::ENQUEUED, fx::ERROR});
  auto refused = sync({"--skipConfirmation", "--outputYaml"});
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  EXPECT_NE(report("post-execution").find("ExecutionResult: Error"), std::string::npos);
  EXPECT_TRUE(lastLine(refused.out)
                  .starts_with("Summary: 0 succeeded, 3 failed, 0 skipped, 0 not "
                               "executed. Reports: ./tmp/"))
      << refused.out;
  EXPECT_NE(lastLine(refused.out).find("-post-execution-report.yaml"), std::string::npos);
  EXPECT_EQ(refused.err, "") << "a failed change is no refused command line";

  institution.ferroxapi().setScript({fx::FINISHED});
  auto done = sync({"--skipConfirmation", "--detailedExitCode"});
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_FALSE(list(1) || list(42) || list(123));
  auto converged = sync({"--skipConfirmation", "--detailedExitCode"});
  EXPECT_EQ(converged.status, 0) << converged.out;
  EXPECT_NE(converged.out.find("Summary: 0 succeeded, 0 failed, 0 skipped, 0 not executed."),
            std::string::npos)
      << converged.out;
  EXPECT_NE(seeded, institution.dump());
}

// Ctrl-C while a change waits for the provisioning service: that change is
// finished (its wait included), the rest is left undone, the post-execution
// report is written, and the run ends with 130 saying what was left. The
// pipe reader sees each line when it is printed.
TEST_F(OperatorLoop, AnInterruptDuringAWaitFinishesThatChangeOnly) {
  institution.ferroxapi().setHeld(true);
  auto run = home.start(words({"--skipConfirmation", "--outputYaml"}));
  ASSERT_TRUE(run->waitForOutput("Waiting\n")) << run->out();
  EXPECT_NE(run->out().find("[  1/  5] Action to process: {Type:delete "), std::string::npos);
  run->signal(SIGINT);
  ASSERT_TRUE(run->waitForOutput(ferroxctl::kFirstInterruptText)) << run->out();
  institution.ferroxapi().setHeld(false);
  auto ended = run->finish();
  EXPECT_EQ(ended.status, 130) << ended.out << ended.err;
  EXPECT_FALSE(list(1)) << "the change in progress was finished: " << ended.out;
  EXPECT_TRUE(list(42) && list(123)) << ended.out;
  EXPECT_FALSE(list(7)) << ended.out;
  EXPECT_NE(report("post-execution").find("Not executed: the run was interrupted"),
            std::string::npos);
  EXPECT_NE(ended.out.find("Summary: 1 succeeded, 0 failed, 0 skipped, 4 not executed."),
            std::string::npos)
      << ended.out;
  EXPECT_TRUE(lastLine(ended.out).starts_with("Left undone (4): delete morna-dbl-123, "))
      << ended.out;

  // The next run plans exactly what was left.
  auto next = sync({"--dryRun", "--skipConfirmation"});
  EXPECT_NE(next.out.find("Got a total of 4 actions"), std::string::npos) << next.out;
}

// A second interrupt ends the run at once; an interrupted question is a "no".
TEST_F(OperatorLoop, ASecondInterruptEndsAtOnceAndAnInterruptedQuestionIsNo) {
  const std::string seeded = institution.dump();
  {
    auto asked = home.start(words({"--noBrowser"}));
    ASSERT_TRUE(asked->waitForOutput("[y]: ")) << asked->out();
    asked->signal(SIGINT);
    auto ended = asked->finish();
    EXPECT_EQ(ended.status, 130) << ended.out;
    // Nothing runs yet, so the interrupt does not speak of a change in progress.
    EXPECT_NE(
        ended.out.find(std::string(ferroxctl::kInterruptBeforeChangesText) +
                       "Skipping execution of changes\nInterrupted: no change was executed.\n"),
        std::string::npos)
        << ended.out;
    EXPECT_EQ(ended.out.find(ferroxctl::kFirstInterruptText), std::string::npos) << ended.out;
    EXPECT_EQ(institution.dump(), seeded);
  }
  institution.ferroxapi().setHeld(true);
  auto run = home.start(words({"--skipConfirmation", "--outputYaml"}));
  ASSERT_TRUE(run->waitForOutput("Waiting\n")) << run->out();
  run->signal(SIGTERM);
  ASSERT_TRUE(run->waitForOutput(ferroxctl::kFirstInterruptText)) << run->out();
  run->signal(SIGINT);
  auto ended = run->finish();
  EXPECT_EQ(ended.status, 130) << ended.out;
  EXPECT_TRUE(ended.out.ends_with(ferroxctl::kSecondInterruptText)) << ended.out;
  EXPECT_EQ(report("post-execution"), "");
}

// Before the question the terminal shows what the run will do: the counts,
// then each change, deletes first, updates with their fields, member changes
// with their names.
TEST_F(OperatorLoop, TheTerminalShowsThePlanBeforeTheQuestion) {
  // List 1 exists with another name and other members; 42 and 123 are not
  // in the folder; 7 is new.
  ferroxtest::spit(home / "dbls/b.yaml", R"(- identifier: 1
  type: groupMembers
  displayName: Board
  primaryEmail: board@morna.example
  emailAliases: [vorstand@morna.example]
  orgKey: morna
  ownerGroup: morna-vs
  memberGroups: [morna-vs]
)");
  auto r = sync({"--dryRun", "--noBrowser"}, "y\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto plan = r.out.find("Plan: 2 to delete, 1 to update, 1 to create, 2 member updates\n");
  ASSERT_NE(plan, std::string::npos) << r.out;
  EXPECT_LT(plan, r.out.find("The report is at ./tmp/")) << r.out;
  std::istringstream lines(r.out.substr(plan));
  std::string line;
  std::getline(lines, line);  // the counts
  Strings shown;
  while (std::getline(lines, line) && line.starts_with("  ")) shown.push_back(line);
  ASSERT_EQ(shown.size(), 6u) << r.out;
  EXPECT_TRUE(shown[0].starts_with("  delete         morna-dbl-123 (")) << shown[0];
  EXPECT_TRUE(shown[1].starts_with("  delete         morna-dbl-42 (")) << shown[1];
  EXPECT_TRUE(
      shown[2].starts_with("  update         morna-dbl-1 (board@morna.example)  "
                           "MailBase.DisplayName: \"MORNA Board\" → \"Board (MORNA)\""))
      << shown[2];
  EXPECT_EQ(shown[3], "  create         morna-dbl-7 (board7@morna.example)");
  EXPECT_TRUE(shown[4].starts_with("  member-update  morna-dbl-1 (board@morna.example)  +"))
      << shown[4];
  for (const char* member : {" +jkeller", " +sbrunner", " -jdoe", " -asmith"})
    EXPECT_NE(shown[4].find(member), std::string::npos) << member << ": " << shown[4];
  EXPECT_TRUE(shown[5].starts_with("  member-update  morna-dbl-7 (board7@morna.example)  +"))
      << shown[5];
}

// The browser is a bonus: without a desktop, without an opener, or with
// --noBrowser the report's path is printed (with the reason), and the
// question still comes.
TEST_F(OperatorLoop, WithoutABrowserThePathIsPrintedAndTheQuestionComes) {
  const struct {
    const char* name;
    Strings extra;
    std::function<void(ferroxtest::ProcessOptions&)> session;
    std::string says;
  } cases[] = {
      {"--noBrowser",
       {"--noBrowser"},
       [](ferroxtest::ProcessOptions&) {},
       "The report is at ./tmp/"},
      {"over SSH",
       {},
       [](ferroxtest::ProcessOptions& o) {
         o.env.erase("DISPLAY");
         o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
       },
       "The report could not be opened in the browser (no desktop to show it on: neither "
       "DISPLAY nor WAYLAND_DISPLAY is set); it is at ./tmp/"},
      {"no opener",
       {},
       [](ferroxtest::ProcessOptions& o) { o.env["PATH"] = "/nonexistent"; },
       "The report could not be opened in the browser (Failed to start xdg-open: No such file or "
       "directory); it is at ./tmp/"},
  };
  for (const auto& c : cases) {
    auto o = home.processOptionsFor("y\n");
    c.session(o);
    auto r = ferroxtest::runProcess(home.commandLineFor(words(c.extra)), o);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.out << r.err;
    const auto said = r.out.find(c.says);
    ASSERT_NE(said, std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(".html\n[y]: Changes will be executed\n", said), std::string::npos)
        << c.name << ": " << r.out;
    EXPECT_EQ(r.out.find("Report has been opened in the browser"), std::string::npos) << c.name;
    EXPECT_TRUE(list(7)) << c.name << ": the answer was taken";
  }
}

// An opener that starts is given a window to fail (openerSettleSeconds):
// xdg-open that finds no browser ends at once with status 3, and the path is
// printed instead of "opened"; one that stays in the foreground with the
// browser it started is not waited for beyond the window, and is no failure.
// The window is long where the opener ends (its end, not the window, decides)
// and short where it never does (only the window can end the wait).
TEST_F(OperatorLoop, AnOpenerThatStartsIsGivenItsWindowToFail) {
  const std::string held = home / "opener-held";
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string opener;
    const char* window;
    std::string says;
  } cases[] = {
      {"no browser configured", "echo 'xdg-open: no method available for opening it' >&2\nexit 3\n",
       "600",
       "The report could not be opened in the browser (xdg-open ended with status 3); it is at "
       "./tmp/"},
      // Its streams let go, so only the window can end the wait; the test lets
      // it end afterwards (or its own limit does).
      {"browser in the foreground",
       "exec </dev/null >/dev/null 2>&1\nexec timeout 300 cat '" + held + "'\n", "1",
       "Report has been opened in the browser, please check the report now.\n"},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(home / "bin/xdg-open", "#!/bin/sh\n" + c.opener);
    ferroxtest::spit(settings / "90-opener.json",
                     std::string(R"({"openerSettleSeconds": ")") + c.window + "\"}\n");
    auto r = sync({}, "y\n");
    // Lets a held opener go; none waits for it when it is already gone.
    if (int fd = open(held.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.out << r.err;
    const auto said = r.out.find(c.says);
    ASSERT_NE(said, std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find("[y]: Changes will be executed\n", said), std::string::npos)
        << c.name << ": " << r.out;
    EXPECT_EQ(r.out.find("could not be opened") == std::string::npos,
              r.out.find("Report has been opened") != std::string::npos)
        << c.name << ": one or the other: " << r.out;
    EXPECT_TRUE(list(7)) << c.name << ": the answer was taken";
  }
}

// At a terminal the questions are read as typed, and the terminal echoes
// the answers: "n" at the global question changes nothing, nor does Ctrl-C
// typed there (the terminal sends the interrupt); "y" runs, and each delete
// then asks on its own (answered "n" here).
TEST_F(OperatorLoop, TheQuestionsAreAnsweredAtATerminal) {
  const std::string seeded = institution.dump();
  const struct {
    const char* name;
    std::string typed;
    int status;
    std::string shown;
  } declines[] = {
      {"no", "n\n", 0, ".html\n[y]: n\nSkipping execution of changes\n"},
      // The terminal's echo of ^C and the program's first words on the
      // interrupt come in either order.
      {"Ctrl-C", "\x03", 130,
       "\nSkipping execution of changes\nInterrupted: no change was executed.\n"},
  };
  for (const auto& c : declines) {
    ferroxtest::TerminalProcess declined(home.commandLineFor(words({"--noBrowser"})),
                                         home.processOptionsFor(""));
    ASSERT_TRUE(declined.waitFor("[y]: ")) << c.name << ": " << declined.lines();
    declined.type(c.typed);
    EXPECT_EQ(declined.finish(), c.status) << c.name << ": " << declined.lines();
    EXPECT_NE(declined.lines().find(c.shown), std::string::npos)
        << c.name << ": " << declined.lines();
    EXPECT_EQ(institution.dump(), seeded) << c.name;
  }
  ferroxtest::TerminalProcess accepted(home.commandLineFor(words({"--noBrowser"})),
                                       home.processOptionsFor(""));
  ASSERT_TRUE(accepted.waitFor("[y]: ")) << accepted.lines();
  accepted.type("y\n");
  ASSERT_TRUE(accepted.waitFor("Changes will be executed\n")) << accepted.lines();
  for (const char* list : {"morna-dbl-1", "morna-dbl-123", "morna-dbl-42"}) {
    ASSERT_TRUE(accepted.waitFor(list)) << accepted.lines();
    ASSERT_TRUE(accepted.waitFor("[y]: ")) << list << ": " << accepted.lines();
    accepted.type("n\n");
  }
  EXPECT_EQ(accepted.finish(), 0) << accepted.lines();
  EXPECT_TRUE(list(7)) << accepted.lines();
  EXPECT_TRUE(list(1) && list(42) && list(123))
      << "every delete was declined: " << accepted.lines();
}

// On a terminal a parallel run's progress is one line rewritten in place
// (a carriage return and "clear to the end of the line" before each state),
// taken off before the lines of each change that ends, so it never ends a
// line of its own and every change's lines start at the left edge.
TEST_F(OperatorLoop, AParallelRunShowsItsProgressInPlaceOnATerminal) {
  ferroxtest::TerminalProcess run(
      home.commandLineFor(words({"--skipConfirmation", "--noBrowser", "--parallel", "2"})),
      home.processOptionsFor(""));
  ASSERT_EQ(run.finish(), 0) << run.lines();
  const std::string& shown = run.shown();
  const std::string inPlace = "\r\x1b[K";
  int states = 0;
  std::string last;
  for (size_t at = shown.find("Progress: "); at != std::string::npos;
       at = shown.find("Progress: ", at + 1), ++states) {
    EXPECT_EQ(shown.compare(at - inPlace.size(), inPlace.size(), inPlace), 0)
        << "not in place: " << shown.substr(at, 60);
    const size_t end = shown.find('\r', at);
    ASSERT_NE(end, std::string::npos) << shown.substr(at);
    last = shown.substr(at, end - at);
    EXPECT_EQ(last.find('\n'), std::string::npos) << "ends a line: " << last;
    EXPECT_EQ(shown.compare(end, inPlace.size(), inPlace), 0)
        << "not taken off: " << shown.substr(at, 80);
  }
  EXPECT_GE(states, 5) << "one per change started and ended: " << run.lines();
  EXPECT_TRUE(last.starts_with("Progress: 5/5 done, 0 in flight, ")) << last;
  for (int n = 1; n <= 5; ++n) {
    const std::string counter = "[  " + std::to_string(n) + "/  5] Action to process: ";
    const size_t at = shown.find(counter);
    ASSERT_NE(at, std::string::npos) << counter << run.lines();
    EXPECT_TRUE(shown.compare(at - 2, 2, "\r\n") == 0 ||
                shown.compare(at - inPlace.size(), inPlace.size(), inPlace) == 0)
        << "not at the left edge: " << shown.substr(at > 40 ? at - 40 : 0, 60);
  }
  EXPECT_TRUE(list(7) && !list(1) && !list(42) && !list(123)) << run.lines();
}

// Standard output reaches a pipe line by line: every write the program makes
// to it ends at a line end or is a question waiting for its answer.
TEST_F(OperatorLoop, StandardOutputIsWrittenLineByLine) {
  ferroxtest::TempDir traced;
  Strings argv = {"/usr/bin/strace",
                  "-f",
                  "-qq",
                  "-e",
                  "trace=write",
                  "-e",
                  "write=1",
                  "-xx",
                  "-s",
                  "1000000",
                  "-o",
                  traced / "writes",
                  "--"};
  Strings cmd = home.commandLineFor(words({"--dryRun", "--noBrowser"}));
  argv.insert(argv.end(), cmd.begin(), cmd.end());
  auto r = ferroxtest::runProcess(argv, home.processOptionsFor("y\n"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string writes = ferroxtest::slurp(traced / "writes");
  int toStdout = 0;
  size_t at = 0;
  while ((at = writes.find("write(1, \"", at)) != std::string::npos) {
    at += 10;
    const std::string text = writes.substr(at, writes.find("\", ", at) - at);
    ++toStdout;
    EXPECT_TRUE(text.ends_with("\\x0a") || text.ends_with("\\x5b\\x79\\x5d\\x3a\\x20"))
        << "a write that ends inside a line: " << text;
  }
  EXPECT_GT(toStdout, 10) << writes;
}

}  // namespace
