// The stories every sync kind tells, run for each of the five against a
// private institution as an operator runs them: rehearsals change nothing, a
// converged run plans only what the kind plans again on purpose and calls no
// more than the caches allow, bad input stops before the first change, the
// reports are written and no output shows a secret (with -v's log of every
// outside call neither), -v logs every call the services served, and an
// emptied desired state deletes only when the operator says so. Each kind's own stories are in
// its sync_<kind>_test.cpp, beside the description of the kind used here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "testing/sync_kind_fixture.hpp"

namespace ferroxtest {
// Defined beside each kind's own stories.
SyncKind kelgroupKind();
SyncKind dblKind();
SyncKind mailboxKind();
SyncKind smbKind();
SyncKind contactKind();
}  // namespace ferroxtest

namespace {

using ferroxtest::CallCounts;
using ferroxtest::KindRun;
using ferroxtest::ProcessResult;
using ferroxtest::Strings;
using ferroxtest::SyncKind;

std::vector<SyncKind> allKinds() {
  return {ferroxtest::kelgroupKind(), ferroxtest::dblKind(), ferroxtest::mailboxKind(),
          ferroxtest::smbKind(), ferroxtest::contactKind()};
}

std::vector<SyncKind> kindsThatDelete() {
  std::vector<SyncKind> out;
  for (auto& k : allKinds())
    if (!k.emptyDesiredState.empty()) out.push_back(std::move(k));
  return out;
}

Strings operator+(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string kindName(const ::testing::TestParamInfo<SyncKind>& info) { return info.param.name; }

class SyncKinds : public ::testing::TestWithParam<SyncKind> {
 protected:
  const SyncKind& kind() const { return k.kind(); }
  KindRun k{GetParam()};
};

TEST_P(SyncKinds, RehearsalsChangeNothing) {
  const std::string seeded = k.dump();
  struct Case {
    Strings extra;
    std::string input;
    bool succeeds;
  };
  for (const auto& c : std::vector<Case>{
           {{"--skipConfirmation", "--dryRun"}, "", true},
           {{}, "n\n", true},
           {{}, "", false},  // end of input at the question
       }) {
    auto r = k.sync(c.extra, c.input);
    if (c.succeeds) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    if (c.extra.size() == 2 && !kind().dryRunSays.empty()) {
      EXPECT_NE(r.out.find(kind().dryRunSays), std::string::npos) << r.out;
    }
    EXPECT_EQ(k.dump(), seeded) << ::testing::PrintToString(c.extra) << c.input << "\n" << r.out;
  }
  EXPECT_EQ(k.changes(), 0);
  if (kind().mails) {
    EXPECT_TRUE(k.smtp().mails().empty());
  }
}

TEST_P(SyncKinds, AConvergedRunPlansOnlyWhatTheKindPlansAgainAndCallsNoMoreThanTheCachesAllow) {
  auto first = k.sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.out.find("Execution failed"), std::string::npos) << first.out;
  const std::string converged = k.dump();
  const int changed = k.changes();
  const size_t mailed = kind().mails ? k.smtp().mails().size() : 0;

  ProcessResult second;
  CallCounts made = k.callsOf([&] {
    second = k.sync({"--skipConfirmation", "--outputYaml", "--detailedExitCode"});
  });
  ASSERT_EQ(second.status, 0) << "nothing pending: " << second.out << second.err;
  for (const auto& line : kind().convergedPlanShows)
    EXPECT_NE(second.out.find(line), std::string::npos) << line << "\n" << second.out;
  EXPECT_EQ(k.dump(), converged) << second.out;
  EXPECT_EQ(k.changes(), changed) << second.out;
  EXPECT_EQ(ferroxtest::plannedIn(k.newestReport("pre-execution-report.yaml")),
            kind().convergedPlan)
      << second.out;
  EXPECT_NE((second.out + second.err).find(kind().convergedSays), std::string::npos)
      << second.out << second.err;
  if (kind().convergedPlan.empty()) {
    EXPECT_NE(second.out.find("Got a total of 0 actions"), std::string::npos) << second.out;
  }
  int iam = 0, provisioning = 0;
  for (const auto& [method, n] : made) (method.starts_with("iam ") ? iam : provisioning) += n;
  EXPECT_LE(iam, kind().convergedIamCalls) << ::testing::PrintToString(made);
  EXPECT_LE(provisioning, kind().convergedProvisioningCalls) << ::testing::PrintToString(made);
  if (kind().mails) {
    EXPECT_EQ(k.smtp().mails().size(), mailed) << "a converged run mails nobody";
  }
}

TEST_P(SyncKinds, BadInputStopsBeforeTheFirstChange) {
  const std::string seeded = k.dump();
  ASSERT_FALSE(kind().badInputs.empty());
  for (const auto& bad : kind().badInputs) {
    const std::string path = k.home() / bad.file.path;
    std::optional<std::string> good;
    if (std::filesystem::exists(path)) good = ferroxtest::slurp(path);
    k.write(bad.file);
    auto r = k.sync();
    EXPECT_EQ(r.status, 1) << bad.message << "\n" << r.out;
    EXPECT_NE(r.out.find(bad.message), std::string::npos) << bad.message << "\n" << r.out << r.err;
    EXPECT_EQ(k.dump(), seeded) << bad.message;
    k.write({bad.file.path, good});
  }
  EXPECT_EQ(k.changes(), 0);
  if (std::find(kind().words.begin(), kind().words.end(), "-f") != kind().words.end()) {
    ProcessResult missing;
    auto made = k.callsOf([&] { missing = k.syncWithoutFile(); });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Input yaml file can not be empty\n"), std::string::npos)
        << missing.out;
    EXPECT_EQ(made, CallCounts{}) << "no service is asked without a file";
  }
  EXPECT_EQ(k.dump(), seeded);
}

TEST_P(SyncKinds, ReportsAreWrittenAndNoOutputShowsASecret) {
  // A run whose changes the institution refuses: the outcome names each
  // refusal, and the run went on with the others.
  kind().refuse(k);
  auto refused = k.sync({"--skipConfirmation", "--outputYaml", "-v"});
  EXPECT_EQ(refused.status, 1) << "a failed change fails the run: " << refused.out << refused.err;
  const std::string outcome = k.newestReport("post-execution-report.yaml");
  ASSERT_FALSE(outcome.empty()) << refused.out << refused.err;
  for (const auto& said : Strings{"ExecutionResult: Error"} + kind().refusedReportSays)
    EXPECT_NE(outcome.find(said), std::string::npos) << said << "\n" << outcome;
  for (const auto& said : kind().refusedRunSays)
    EXPECT_NE(refused.out.find(said), std::string::npos) << said << "\n" << refused.out;
  for (const auto& made : kind().refusedRunMade) EXPECT_TRUE(k.entry(made)) << made;

  // Accepted again, a real run with the HTML reports makes what was refused.
  kind().accept(k);
  auto real = k.sync({"--skipConfirmation", "-v"});
  ASSERT_EQ(real.status, 0) << real.out << real.err;
  for (const auto& made : kind().madeOnceAccepted) EXPECT_TRUE(k.entry(made)) << made;
  for (const char* report : {"pre-execution-report.html", "post-execution-report.html"})
    EXPECT_NE(k.newestReport(report).find("<html"), std::string::npos) << report;

  // No printout (with -v's call log), report or other file of the working
  // directory shows a configured secret, a token or a generated password.
  ASSERT_NE(real.err.find("call "), std::string::npos) << "-v logs the calls: " << real.err;
  const std::string everything = k.outputs({refused, real});
  ASSERT_FALSE(k.home().secrets().empty());
  for (const auto& secret : k.home().secrets()) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(everything.find(secret), std::string::npos) << "a configured secret leaked";
  }
  EXPECT_EQ(everything.find("Bearer "), std::string::npos);
  for (const auto& run : {refused, real})
    EXPECT_EQ((run.out + run.err).find("eyJ"), std::string::npos) << "a token leaked";
  std::smatch generated;
  EXPECT_FALSE(std::regex_search(everything, generated, std::regex("[0-9A-Za-z]{31}#")))
      << "a generated password leaked: " << generated.str();
}

// -v: every call the IAM and provisioning services served is one line of
// the log, named by its operation, and the directory, People, the sign-in
// server and (where the kind mails) the mail server appear too; every line has what it called, on
// what, the result and the time, on standard error only.
TEST_P(SyncKinds, VerboseRunLogsEveryOutsideCallOnStandardError) {
  ASSERT_TRUE(!kind().mails || k.smtp().mails().empty());
  ProcessResult run;
  const CallCounts served = k.callsOf([&] { run = k.sync({"--skipConfirmation", "-v"}); });
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_FALSE(served.empty());

  const std::regex line(R"(call (IAM|provisioning|directory|People|Resources|SMTP|sign-in) )"
                        R"((\S+)( .*)?: (.+) in [0-9]+\.[0-9] ms)");
  CallCounts logged;
  std::set<std::string> services;
  std::istringstream err(run.err);
  for (std::string l; std::getline(err, l);) {
    if (!l.starts_with("call ")) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    services.insert(m[1].str() + " " + m[2].str());
    if (m[1] == "SMTP") ++logged["mail"];
    if (m[1] == "IAM") ++logged["iam " + m[2].str()];
    if (m[1] == "provisioning") ++logged["ferroxapi " + m[2].str()];
    EXPECT_FALSE(m[4].str().starts_with("failed")) << "a run that succeeded: " << l;
  }
  CallCounts expected = served;
  if (kind().mails) expected["mail"] = static_cast<int>(k.smtp().mails().size());
  EXPECT_EQ(logged, expected) << run.err;
  for (const char* call :
       {"directory bind", "directory search", "People ListGroups", "sign-in keys", "sign-in token"})
    EXPECT_TRUE(services.contains(call)) << call << "\n" << run.err;
  EXPECT_EQ(run.out.find("\ncall "), std::string::npos) << "standard output stays the run's own";
}

class SyncKindsThatDelete : public SyncKinds {};

// The engine's guard against an emptied folder or file, which would take
// every object of the kind.
TEST_P(SyncKindsThatDelete, AnEmptyDesiredStateDeletesOnlyWithAllowDeleteAll) {
  auto first = k.sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_TRUE(k.entry(kind().deletedWithAll)) << first.out;
  for (const auto& f : kind().emptyDesiredState) k.write(f);
  const std::string held = k.dump();
  auto stopped = k.sync({}, "y\ny\n");
  EXPECT_EQ(stopped.status, 1) << stopped.out;
  EXPECT_NE(stopped.out.find("pass --allowDeleteAll if that is intended"), std::string::npos)
      << stopped.out;
  EXPECT_EQ(k.dump(), held);

  std::string yes;
  for (int i = 0; i < 20; ++i) yes += "y\n";
  auto allowed = k.sync({"--allowDeleteAll"}, yes);
  EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
  EXPECT_FALSE(k.entry(kind().deletedWithAll)) << allowed.out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncKinds, ::testing::ValuesIn(allKinds()), kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, SyncKindsThatDelete, ::testing::ValuesIn(kindsThatDelete()),
                         kindName);

}  // namespace
