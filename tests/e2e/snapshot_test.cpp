// `ferroxctl snapshot` and `sandbox/ctl start --from`: a copy of an
// institution serves the tool as the institution itself did, and taking it
// changes nothing and copies no secret.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "testing/operator_home.hpp"
#include "testing/private_sandbox.hpp"
#include "testing/process.hpp"
#include "testing/sync_kind_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;
using ferroxtest::ProcessResult;
using ferroxtest::Strings;

std::string lowerCopy(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every value of a key naming a password or secret in the sandbox's state
// files: the services' accounts, the directory's binds, the sign-in clients.
void collectSecrets(const nlohmann::json& node, const std::string& key, Strings& out) {
  if (node.is_object()) {
    for (const auto& [k, v] : node.items()) collectSecrets(v, k, out);
  } else if (node.is_array()) {
    for (const auto& v : node) collectSecrets(v, key, out);
  } else if (node.is_string()) {
    const std::string lower = lowerCopy(key);
    if ((lower.find("password") != std::string::npos ||
         lower.find("secret") != std::string::npos) &&
        node.get<std::string>().size() >= 6)
      out.push_back(node.get<std::string>());
  }
}

Strings sandboxSecrets(const std::string& state) {
  Strings out;
  for (const auto& f : fs::recursive_directory_iterator(state)) {
    if (!f.is_regular_file() || f.path().extension() != ".json") continue;
    if (f.path().string().find("node_modules") != std::string::npos) continue;
    auto doc = nlohmann::json::parse(ferroxtest::slurp(f.path()), nullptr, false);
    if (!doc.is_discarded()) collectSecrets(doc, "", out);
  }
  return out;
}

std::string everyFileBelow(const std::string& dir) {
  std::string all;
  for (const auto& f : fs::recursive_directory_iterator(dir))
    if (f.is_regular_file()) all += ferroxtest::slurp(f.path());
  return all;
}

// The operations of slapd's log that change the directory.
int directoryChanges(const PrivateSandbox& sandbox) {
  static const std::regex change(R"( (ADD|MOD|DEL|MODRDN) dn=)");
  auto log = sandbox.slapd().logText();
  return static_cast<int>(
      std::distance(std::sregex_iterator(log.begin(), log.end(), change), std::sregex_iterator()));
}

// What a run printed, without what differs from run to run (durations, the
// reports' names).
std::string steadyPart(const ProcessResult& r) {
  std::istringstream in(r.out);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("executiontime") == std::string::npos &&
        line.find("Summary:") == std::string::npos && line.find("./tmp/") == std::string::npos)
      out += line + "\n";
  return out;
}

// The plan of a dry run of `words` in `ws`, from its pre-execution report
// (the only one: tmp/ is emptied first), and what the run printed.
std::pair<Strings, ProcessResult> plan(const OperatorWorkspace& ws, Strings words) {
  for (const auto& f : fs::directory_iterator(ws / "tmp")) fs::remove_all(f.path());
  words.insert(words.end(), {"--dryRun", "--skipConfirmation", "--noBrowser", "--outputYaml"});
  auto run = ws.run(words);
  for (const auto& name : ws.reports())
    if (name.find("-pre-execution-report") != std::string::npos)
      return {ferroxtest::plannedIn(ferroxtest::slurp(ws / ("tmp/" + name))), run};
  return {{}, run};
}

// Every kind's command against the seed's data folder; the mailbox kind with
// an empty special configuration and no mails.
const std::vector<Strings>& gets() {
  static const std::vector<Strings> all = {
      {"get", "dbl"},
      {"get", "kelgroup"},
      {"get", "contact", "-d", "friends.example", "-o", "json"},
      {"get", "contact", "-d", "partner.example"}};
  return all;
}
const std::vector<Strings>& dryRuns() {
  static const std::vector<Strings> all = {
      {"sync", "kelgroup", "-f", "data/kel-groups.yaml"},
      {"sync", "dbl", "-f", "data/distribution-lists"},
      {"sync", "smb", "-f", "data/smb"},
      {"sync", "contact", "-f", "data/contact/all.yaml"},
      {"sync", "mailbox", "--doNotSendEmails"},
  };
  return all;
}

void prepareMailbox(const PrivateSandbox& sandbox, const OperatorWorkspace& ws) {
  ferroxtest::spit(ws / "data/mail-special-snowflakes.yaml", "{}\n");
  auto r = sandbox.iamControl("POST", "/iam-ws-legacy/groupmgr/group",
                              R"({"name": "morna-temp-mailuser", "description": "editable"})");
  ASSERT_EQ(r.status, 0) << r.err;
}

// The checks of a snapshot of `a` taken in `wsA` by `run`; `changes` counts
// the directory's changes and the change calls the snapshot made.
void expectSnapshotTaken(const PrivateSandbox& a, const OperatorWorkspace& wsA,
                         const ProcessResult& run, int changes) {
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(changes, 0) << "the snapshot changed the directory or called a changing service";
  for (const auto* file : {"org.ldif", "people.yaml", "snapshot.yaml", "data/kel-groups.yaml"})
    EXPECT_TRUE(fs::exists(wsA / (std::string("snap/") + file))) << file;
  EXPECT_EQ((fs::status(wsA / "snap").permissions() & fs::perms::others_all), fs::perms::none);

  auto about = YAML::LoadFile(wsA / "snap/snapshot.yaml");
  EXPECT_EQ(about["directory"].as<std::string>(), "ldaps://127.0.0.1:" + a.slapd().port);
  EXPECT_NE(about["accountDirectory"].as<std::string>().find("ou=people,dc=accounts"),
            std::string::npos);
  EXPECT_GE(about["takenAt"].as<std::string>().size(), 20u);
  EXPECT_GT(about["directoryEntries"].as<int>(), 50);
  EXPECT_GT(about["guestEntries"].as<int>(), 0);
  EXPECT_NE(
      ferroxtest::slurp(wsA / "snap/org.ldif").find("taken " + about["takenAt"].as<std::string>()),
      std::string::npos);
  // Progress by source, then where it went.
  EXPECT_NE(run.out.find("Reading the directory below OU=MORNA"), std::string::npos);
  EXPECT_NE(run.out.find("Snapshot written to snap"), std::string::npos);

  auto secrets = sandboxSecrets(a.state());
  ASSERT_GE(secrets.size(), 5u) << "the search found the sandbox's passwords";
  auto all = everyFileBelow(wsA / "snap");
  for (const auto& secret : secrets) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  EXPECT_EQ(all.find("userPassword"), std::string::npos);
}

// Institution A, its snapshot, and institution B started from it: one test,
// since each sandbox takes seconds to start.
TEST(SnapshotTest, ACopyAnswersAndPlansAsTheInstitutionAndTakingItChangesNothing) {
  PrivateSandbox a;
  OperatorWorkspace wsA(a);
  prepareMailbox(a, wsA);
  std::size_t iamSeen = 0, ferroxSeen = 0;
  a.requestsSince("iam", iamSeen);
  a.requestsSince("ferroxapi", ferroxSeen);
  int before = directoryChanges(a);
  auto run = wsA.run({"snapshot", "-o", "snap"});
  int changes = directoryChanges(a) - before +
                static_cast<int>(a.requestsSince("iam", iamSeen).size() +
                                 a.requestsSince("ferroxapi", ferroxSeen).size());
  {
    SCOPED_TRACE("the snapshot");
    expectSnapshotTaken(a, wsA, run, changes);
  }

  PrivateSandbox b("", wsA / "snap");
  OperatorWorkspace wsB(b);
  ferroxtest::spit(wsB / "data/mail-special-snowflakes.yaml", "{}\n");
  for (const auto& words : gets()) {
    SCOPED_TRACE(words[1]);
    auto inA = wsA.run(words), inB = wsB.run(words);
    ASSERT_EQ(inA.status, 0) << inA.out;
    EXPECT_EQ(inB.status, 0) << inB.out;
    EXPECT_EQ(inB.out, inA.out);
    EXPECT_GT(inA.out.size(), 10u) << "it lists nothing to compare";
  }
  for (const auto& words : dryRuns()) {
    SCOPED_TRACE(words[1]);
    auto [planA, inA] = plan(wsA, words);
    auto [planB, inB] = plan(wsB, words);
    ASSERT_EQ(inA.status, 0) << inA.out;
    EXPECT_EQ(inB.status, 0) << inB.out;
    EXPECT_FALSE(planA.empty()) << "it plans nothing to compare";
    EXPECT_EQ(planB, planA);
    EXPECT_EQ(steadyPart(inB), steadyPart(inA));
  }
}

// More entries than the directory answers at once (1,000): read page by page,
// with progress as the pages come.
TEST(SnapshotTest, ReadsALargeOrganisationWhole) {
  PrivateSandbox big("1500:150");
  OperatorWorkspace ws(big);
  auto run = ws.run({"snapshot", "-o", "snap"});
  ASSERT_EQ(run.status, 0) << run.out;
  auto about = YAML::LoadFile(ws / "snap/snapshot.yaml");
  EXPECT_GT(about["directoryEntries"].as<int>(), 1300);
  EXPECT_GT(about["peopleUsers"].as<int>(), 1500);
  EXPECT_NE(run.out.find("  1000 entries…"), std::string::npos) << run.out;
  auto seed = ferroxtest::slurp(big.seedDir() + "/org.ldif");
  const std::string copy = lowerCopy(ferroxtest::slurp(ws / "snap/org.ldif"));
  // Every account of the generated organisation is in the copy.
  std::size_t accounts = 0;
  for (std::size_t at = seed.find("\ndn: CN="); at != std::string::npos;
       at = seed.find("\ndn: CN=", at + 1)) {
    auto name = seed.substr(at + 8, seed.find(',', at) - at - 8);
    ++accounts;
    EXPECT_NE(copy.find("dn: cn=" + lowerCopy(name) + ","), std::string::npos) << name;
  }
  EXPECT_GT(accounts, 1000u);
}

// Refused before anything is read: no institution is needed.
TEST(SnapshotTest, RefusesAFolderThatHoldsSomething) {
  ferroxtest::OperatorHome ws(ferroxtest::requiredEnv("FERROXCTL_SANDBOX"), {});
  ferroxtest::spit(ws / "snap/keep.txt", "mine\n");
  auto r = ws.run({"snapshot", "-o", "snap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Failed to take snapshot: snap is not empty"), std::string::npos) << r.out;
  EXPECT_EQ(ferroxtest::slurp(ws / "snap/keep.txt"), "mine\n");
  EXPECT_FALSE(fs::exists(ws / "snap/org.ldif"));
}

}  // namespace
