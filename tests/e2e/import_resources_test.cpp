// import-resources as an operator runs it, against a Resources service on
// loopback (plaintext, --insecure), signed in with the sandbox's service account.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "cliupdater/updater/check_time.hpp"
#include "fake/resources_service.hpp"
#include "fake/signin_service.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

class ImportResources : public ::testing::Test {
 protected:
  void SetUp() override {
    pki = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(pki));
    auto account = ferroxsandbox::seededServiceAccount(requiredEnv("FERROXCTL_SANDBOX_STATE"));
    ASSERT_TRUE(account) << account.error().message;
    ferroxtest::spit(home / "cfg/config.yaml",
                     "last_update_check: '" +
                         ferroxctl::updater::FormatCheckTime(std::chrono::system_clock::now()) +
                         "'\npeopleServiceAccountUsername: " + account->username +
                         "\npeopleServiceAccountPassword: " + account->password + "\n");
    ferroxtest::spit(home / "data/mail-general-config.yaml",
                     "- {displayName: MORNA, orgKey: morna, displayNameSuffix: MORNA, "
                     "sharedMailboxOwner: smb-owner-morna, mailboxQuota: 1, sharedMailboxQuota: 5, "
                     "domains: [{domain: morna.example, primaryMailPriority: 5}], memberGroups: "
                     "[morna-ev-vs]}\n");
    ferroxtest::spit(home / "data/mail-service.yaml",
                     "- {displayName: MORNA IT, orgKey: morna, mailboxQuota: 10, domains: "
                     "[{domain: it.morna.example, primaryMailPriority: 8}], memberGroups: "
                     "[morna-it-web]}\n");
    ferroxtest::spit(home / "data/distribution-lists/a.yaml",
                     "- {identifier: 7, type: groupMembers, displayName: Board, primaryEmail: "
                     "board7@morna.example, orgKey: morna, ownerGroup: morna-ev-vs, memberGroups: "
                     "[morna-ev-vs]}\n");
    ferroxtest::spit(home / "data/smb/a.yaml",
                     "- {identifier: 4, displayName: Office, primaryEmail: office@morna.example, "
                     "orgKey: morna, ownerGroup: morna-ev-vs}\n");
    ferroxtest::spit(home / "data/contact/all.yaml",
                     "- {shortName: CS, fullName: Club Sport, orgKey: morna, primaryEmail: "
                     "cs@partner.example, ownerGroup: morna-ev-vs}\n");
    ferroxtest::spit(home / "data/kel-groups-full-spec.yaml",
                     "- {displayName: Web team, ownerGroup: morna-it-web, permissions: "
                     "[{identifier: morna-it-web, role: member, type: group}]}\n");
    ferroxtest::spit(home / "data/mail-special-snowflakes-full-spec.yaml",
                     "- {displayName: Chair, ownerGroup: morna-ev-vs, account: chair-morna, "
                     "quota: 5, primaryEmail: chair@morna.example}\n");
  }
  ProcessResult run(const std::string& input) {
    Strings words = {requiredEnv("FERROXCTL_SANDBOX_BIN"),
                     "--configDir",
                     home / "cfg",
                     "--insecure",
                     "--resourcesAddress",
                     service.address(),
                     "import-resources"};
    ferroxtest::ProcessOptions o;
    o.cwd = home.path();
    o.input = input;
    o.env = {{"HOME", home.path()},
             {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")},
             {"PATH", std::getenv("PATH")}};
    return ferroxtest::runProcess(words, o);
  }

  ferroxtest::TempDir home;
  ferroxsandbox::SandboxContext pki;
  ferroxsandbox::ResourcesService service{[](std::string_view t) { return !t.empty(); },
                                          {.tls = false}};
};

TEST_F(ImportResources, CreatesEveryRecordOnceConfirmedAndNothingOtherwise) {
  auto declined = run("n\n");
  EXPECT_EQ(declined.status, 0) << declined.out << declined.err;
  EXPECT_NE(declined.out.find("Do you want to proceed?[y]Skipped\n"), std::string::npos)
      << declined.out;
  EXPECT_TRUE(service.created().empty());

  auto done = run("y\n");
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  const auto& created = service.created();
  ASSERT_EQ(created.size(), 7u) << done.out;
  EXPECT_EQ(created.front().resource_type(), rud::resources::MAIL_GLOBAL);
  EXPECT_EQ(created.back().display_name(), "Chair");
  EXPECT_NE(done.out.find("[1/" + std::to_string(created.size()) +
                          "] Resource with name resources/1 was created (resourcetype "
                          "MAIL_GLOBAL)\n"),
            std::string::npos)
      << done.out;
}

TEST_F(ImportResources, ABrokenFileStopsBeforeTheFirstCreate) {
  ferroxtest::spit(home / "data/smb/b.yaml", "- identifier: [\n");
  auto broken = run("y\n");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("b.yaml"), std::string::npos) << broken.out;
  EXPECT_TRUE(service.created().empty());
}

}  // namespace
