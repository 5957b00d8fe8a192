// `ferroxctl rehearse sync KIND …` against a sandbox that plays the real
// institution: the rehearsal shows the plan, what failed, the directory's
// change and the second run, and the institution itself sees no change call.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "testing/private_sandbox.hpp"
#include "testing/process.hpp"

namespace {

namespace fs = std::filesystem;
using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;
using ferroxtest::ProcessResult;

// A list whose outside member has no contact: the institution refuses to add
// it, in every run.
constexpr const char* kGhosts = R"(- identifier: 9
  type: groupMembers
  displayName: Ghosts
  primaryEmail: ghosts9@morna.example
  orgKey: morna
  ownerGroup: morna-it
  memberEmails: [ghost@nowhere.example]
)";

// What the institution was asked to change and did change since `Watch` began.
class Watch {
 public:
  explicit Watch(const PrivateSandbox& sandbox) : sandbox_(sandbox), dump_(sandbox.dump()) {
    sandbox_.requestsSince("iam", iam_);
    sandbox_.requestsSince("ferroxapi", ferroxapi_);
  }
  void expectNothingChanged() {
    // Reads of the IAM service are GETs; every other call and every
    // provisioning request is a change.
    for (const auto& r : sandbox_.requestsSince("iam", iam_))
      EXPECT_EQ(r.method, "GET") << r.method << " " << r.path;
    EXPECT_EQ(sandbox_.requestsSince("ferroxapi", ferroxapi_).size(), 0u);
    EXPECT_EQ(sandbox_.dump(), dump_) << "the institution's directory changed";
  }

 private:
  const PrivateSandbox& sandbox_;
  std::string dump_;
  std::size_t iam_ = 0, ferroxapi_ = 0;
};

// The plan a run printed: its "Plan: …" line and the change lines after it.
std::string planIn(const std::string& out) {
  auto from = out.find("Plan: ");
  if (from == std::string::npos) return {};
  std::istringstream in(out.substr(from));
  std::string line, plan;
  std::getline(in, line);
  plan = line + "\n";
  while (std::getline(in, line) && line.starts_with("  ")) plan += line + "\n";
  return plan;
}

// The line of `out` that starts with `prefix`, without it.
std::string lineAfter(const std::string& out, const std::string& prefix) {
  auto at = out.find("\n" + prefix);
  if (at == std::string::npos) return {};
  at += 1 + prefix.size();
  return out.substr(at, out.find('\n', at) - at);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The rehearsal's folder, as its first line names it.
std::string rehearsalFolder(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m,
                         std::regex("private copy of KEL in (/\\S*ferroxctl-rehearsal-\\w+)\n")))
    return {};
  return m[1].str();
}

void expectNoRehearsalLeft(const std::string& out) {
  const std::string folder = rehearsalFolder(out);
  ASSERT_FALSE(folder.empty()) << out;
  EXPECT_FALSE(fs::exists(folder)) << "the rehearsal's folder is left behind";
}

// A kept rehearsal's sandbox, stopped and removed at the end of the test
// whatever happened before.
struct KeptRehearsal {
  std::string folder;
  ~KeptRehearsal() {
    if (folder.empty() || !fs::exists(folder)) return;
    ferroxtest::runProcess({ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/ctl",
                            "stop", folder + "/sandbox"});
    fs::remove_all(folder);
  }
};

// One institution for the stories, since each sandbox takes seconds.
TEST(Rehearse, ShowsWhatASyncWouldDoOnACopyAndNeverChangesTheInstitution) {
  PrivateSandbox kel;
  OperatorWorkspace ws(kel);
  ferroxtest::spit(ws / "data/distribution-lists/ghosts.yaml", kGhosts);

  {
    SCOPED_TRACE("a fresh snapshot; a change fails and the second run would make it again");
    auto dryRun = ws.run({"sync", "dbl", "-f", "data/distribution-lists", "--dryRun",
                          "--skipConfirmation", "--noBrowser"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.out;
    Watch watch(kel);
    const auto peopleCalls = kel.peopleCalls();
    auto r =
        ws.run({"rehearse", "sync", "dbl", "-f", "data/distribution-lists", "--detailedExitCode"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    watch.expectNothingChanged();
    EXPECT_NE(kel.peopleCalls(), peopleCalls) << "the snapshot was not taken of this institution";
    // The plan is the institution's own dry run's.
    EXPECT_FALSE(planIn(dryRun.out).empty()) << dryRun.out;
    EXPECT_EQ(planIn(r.out.substr(r.out.find("The plan:"))), planIn(dryRun.out));
    EXPECT_NE(r.out.find("Taking a snapshot of KEL (nothing but reads)"), std::string::npos);
    // The plan, as the sync prints it.
    EXPECT_NE(r.out.find("The plan:\nPlan: 3 to delete, 0 to update, 3 to create, 3 member "
                         "updates\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  create         morna-dbl-9 (ghosts9@morna.example)\n"),
              std::string::npos);
    // What failed, and why.
    EXPECT_NE(r.out.find("What failed:\n  member-update morna-dbl-9 (ghosts9@morna.example): "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("could not perform action add on ghost@nowhere.example"),
              std::string::npos);
    // The directory afterwards: the lists made and deleted, with their members.
    EXPECT_NE(r.out.find("The directory's change:\nDirectory: 3 entries added, 3 removed, 0 "
                         "changed\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  + cn=morna-dbl-7,ou=Lists,ou=MORNA,dc=ad,dc=kel,dc=example\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("    mail: finance7@morna.example\n"), std::string::npos);
    EXPECT_NE(r.out.find("  - cn=morna-dbl-1,ou=Lists,ou=MORNA,dc=ad,dc=kel,dc=example\n"),
              std::string::npos);
    // The refused member is planned again.
    EXPECT_NE(r.out.find("The second run would still make these changes:\nPlan: 0 to delete, 0 "
                         "to update, 0 to create, 1 member updates\n  member-update  "
                         "morna-dbl-9 (ghosts9@morna.example)  +ghost@nowhere.example\n"),
              std::string::npos)
        << r.out;
    for (const auto& secret : ws.secrets()) EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(count(r.out, "Password"), 0u) << r.out;
    expectNoRehearsalLeft(r.out);
  }
  {
    SCOPED_TRACE("a snapshot given; the sync converges");
    auto snap = ws.run({"snapshot", "-o", "snap"});
    ASSERT_EQ(snap.status, 0) << snap.out;
    fs::remove(ws / "data/distribution-lists/ghosts.yaml");
    Watch watch(kel);
    const auto peopleCalls = kel.peopleCalls();
    auto r = ws.run({"rehearse", "sync", "dbl", "-f", "data/distribution-lists", "--snapshot",
                     "snap", "--detailedExitCode", "--keep"});
    KeptRehearsal kept{rehearsalFolder(r.out)};
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    watch.expectNothingChanged();
    EXPECT_EQ(kel.peopleCalls(), peopleCalls) << "a given snapshot needs no reads";
    EXPECT_EQ(r.out.find("Taking a snapshot"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Starting a private sandbox from " + ws.path() + "/snap\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Plan: 3 to delete, 0 to update, 2 to create, 2 member updates\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("What failed: nothing\n"), std::string::npos);
    EXPECT_NE(r.out.find("Directory: 2 entries added, 3 removed, 0 changed\n"), std::string::npos);
    EXPECT_NE(r.out.find("The second run: converges\n"), std::string::npos) << r.out;

    // Kept: the sandbox answers as the lines printed say, with the lists the
    // rehearsal made, and stops as they say.
    const std::string folder = lineAfter(r.out, "  cd ");
    const std::string look = lineAfter(r.out, "  FERROXCTL_SANDBOX=");
    const std::string ctl = ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/ctl";
    const std::string stop = lineAfter(r.out, "  " + ctl);
    ASSERT_FALSE(folder.empty() || look.empty() || stop.empty()) << r.out;
    ferroxtest::ProcessOptions inFolder;
    inFolder.cwd = folder;
    auto get = ferroxtest::runProcess({"/bin/sh", "-c", "FERROXCTL_SANDBOX=" + look}, inFolder);
    EXPECT_EQ(get.status, 0) << get.out << get.err;
    EXPECT_NE(get.out.find("morna-dbl-7"), std::string::npos) << get.out;
    // The private configuration holds the sandbox's own accounts, owner-only,
    // and none of their passwords reached the output.
    const std::string config = kept.folder + "/config/config.yaml";
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::istringstream keys(ferroxtest::slurp(config));
    std::size_t passwords = 0;
    for (std::string line; std::getline(keys, line);) {
      if (line.find("password: ") == std::string::npos) continue;
      const std::string value = line.substr(line.find(": ") + 2);
      ASSERT_GE(value.size(), 6u) << line;
      ++passwords;
      EXPECT_EQ(r.out.find(value), std::string::npos) << line.substr(0, line.find(':'));
      for (const auto& mine : ws.secrets()) EXPECT_NE(value, mine) << "the operator's password";
    }
    EXPECT_EQ(passwords, 5u) << "directory, account directory, IAM, People, mail";
    auto stopped = ferroxtest::runProcess({"/bin/sh", "-c", ctl + stop});
    EXPECT_EQ(stopped.status, 0) << stopped.out << stopped.err;
    EXPECT_EQ(folder, kept.folder + "/work");
    EXPECT_FALSE(fs::exists(kept.folder)) << "the printed stop leaves the folder";
  }
}

// Refused before anything is read or started.
TEST(Rehearse, RefusesAFolderThatIsNoSnapshot) {
  ferroxtest::OperatorHome ws(ferroxtest::requiredEnv("FERROXCTL_SANDBOX"), {});
  fs::create_directories(ws / "empty");
  auto r = ws.run({"rehearse", "sync", "kelgroup", "-f", "g.yaml", "--snapshot", "empty"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Failed to rehearse: empty is no snapshot: it has no org.ldif"),
            std::string::npos)
      << r.out;
}

}  // namespace
