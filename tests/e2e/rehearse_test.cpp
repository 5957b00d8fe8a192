// `ferroxctl rehearse sync KIND …` against a sandbox that plays the real
// institution: the rehearsal shows the plan, what failed, the directory's
// change and the second run, and the institution itself sees no change call.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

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

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void expectNoRehearsalLeft(const std::string& out) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      out, m, std::regex("private copy of KEL in (/\\S*ferroxctl-rehearsal-\\w+)\n")))
      << out;
  EXPECT_FALSE(fs::exists(m[1].str())) << "the rehearsal's folder is left behind";
}

// One institution for the stories, since each sandbox takes seconds.
TEST(Rehearse, ShowsWhatASyncWouldDoOnACopyAndNeverChangesTheInstitution) {
  PrivateSandbox kel;
  OperatorWorkspace ws(kel);
  ferroxtest::spit(ws / "data/distribution-lists/ghosts.yaml", kGhosts);

  {
    SCOPED_TRACE("a fresh snapshot; a change fails and the second run would make it again");
    Watch watch(kel);
    auto r =
        ws.run({"rehearse", "sync", "dbl", "-f", "data/distribution-lists", "--detailedExitCode"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    watch.expectNothingChanged();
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
    auto r = ws.run({"rehearse", "sync", "dbl", "-f", "data/distribution-lists", "--snapshot",
                     "snap", "--detailedExitCode"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    watch.expectNothingChanged();
    EXPECT_EQ(r.out.find("Taking a snapshot"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Starting a private sandbox from " + ws.path() + "/snap\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Plan: 3 to delete, 0 to update, 2 to create, 2 member updates\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("What failed: nothing\n"), std::string::npos);
    EXPECT_NE(r.out.find("Directory: 2 entries added, 3 removed, 0 changed\n"), std::string::npos);
    EXPECT_NE(r.out.find("The second run: converges\n"), std::string::npos) << r.out;
    expectNoRehearsalLeft(r.out);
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
