// import-resources as an operator runs it, against a Resources service on
// loopback, signed in with the sandbox's service account.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake/resources_service.hpp"
#include "fake/signin_service.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/operator_home.hpp"
#include "testing/process.hpp"
#include "testing/service_accounts.hpp"

namespace {

namespace fs = std::filesystem;
namespace res = ::rud::resources;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;

// The sandbox's seeded service account, which signs in unattended.
ferroxtest::ConfigKeys serviceAccount() {
  // Throws instead of asserting, because the function returns a value and runs while a fixture
  // member is being initialised, where ASSERT cannot be used. gtest reports the exception as a
  // failure of the test.
  auto account = ferroxtest::seededServiceAccount(requiredEnv("FERROXCTL_SANDBOX_STATE"));
  if (!account) throw std::runtime_error(account.error().message);
  return {{"peopleServiceAccountUsername", account->username},
          {"peopleServiceAccountPassword", account->password}};
}

// Feeds import-resources a small data folder with one record in each of seven files, so the number
// of resources created equals the number of files. The registry belongs to the fixture and is
// reached without TLS, which lets a test read back exactly what its own runs created.
class ImportResources : public ::testing::Test {
 protected:
  // The PKI has to exist before the service starts, as start() takes it, and the service has to be
  // running before run() asks for its address.
  void SetUp() override {
    pki = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(pki));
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
  // The input becomes the program's standard input and answers its question whether to proceed.
  // --insecure matches the service below, which is started with TLS off.
  ProcessResult run(const std::string& input) {
    return home.run({"--insecure", "--resourcesAddress", service.address(), "import-resources"},
                    input);
  }

  ferroxsandbox::SandboxContext pki;
  // Accepts whatever token is not empty, so a run must have signed in, but the token's content is
  // not examined here.
  ferroxsandbox::ResourcesService service{[](std::string_view t) { return !t.empty(); },
                                          {.tls = false}};
  ferroxtest::OperatorHome home{requiredEnv("FERROXCTL_SANDBOX"), serviceAccount()};
};

TEST_F(ImportResources, CreatesEveryRecordOnceConfirmedAndNothingOtherwise) {
  // Declining is a normal end with status 0. It comes first so that the empty registry can be
  // checked before the confirmed run fills it.
  auto declined = run("n\n");
  EXPECT_EQ(declined.status, 0) << declined.out << declined.err;
  EXPECT_NE(declined.out.find("Do you want to proceed?[y]\nSkipped\n"), std::string::npos)
      << declined.out;
  EXPECT_TRUE(service.created().empty());

  auto done = run("y\n");
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  const auto& created = service.created();
  ASSERT_EQ(created.size(), 7u) << done.out;
  // The first and last entries pin the order: the general mail configuration opens the import and
  // the special mail users close it.
  EXPECT_EQ(created.front().resource_type(), rud::resources::MAIL_GLOBAL);
  EXPECT_EQ(created.back().display_name(), "Chair");
  // The counter's total comes from the registry, so for the seven records the line starts with
  // [1/7].
  EXPECT_NE(done.out.find("[1/" + std::to_string(created.size()) +
                          "] Resource with name resources/1 was created (resourcetype "
                          "MAIL_GLOBAL)\n"),
            std::string::npos)
      << done.out;
}

TEST_F(ImportResources, ABrokenFileStopsBeforeTheFirstCreate) {
  // The list is left open, so the file is not valid YAML. It stands beside the valid a.yaml, and
  // the error has to name the right one of the two.
  ferroxtest::spit(home / "data/smb/b.yaml", "- identifier: [\n");
  auto broken = run("y\n");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("b.yaml"), std::string::npos) << broken.out;
  // The other files are intact, the general configuration that would be created first among them,
  // so an empty registry shows that all input is read before anything is sent.
  EXPECT_TRUE(service.created().empty());
}

// The sandbox organisation's own data folder, as an operator's working
// directory holds it, registered through the default (TLS) connection with
// a registry of the test's own, so what was created can be read back.
class ImportSeedData : public ::testing::Test {
 protected:
  void SetUp() override {
    pki = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(pki));
    // A copy lets a test damage input files without touching the source tree. The recursive option
    // is needed because lists, mailboxes and contacts lie in subfolders.
    fs::copy(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/data", home / "data",
             fs::copy_options::recursive);
  }
  // Confirms by default, since these tests are about what gets registered, not about the question.
  // Without --insecure the program connects by TLS.
  ProcessResult run(const std::string& input = "y\n") {
    return home.run({"--resourcesAddress", service.address(), "import-resources"}, input);
  }

  ferroxsandbox::SandboxContext pki;
  // Leaves the options at their default, unlike the fixture above, which turns TLS off.
  ferroxsandbox::ResourcesService service{[](std::string_view t) { return !t.empty(); }};
  ferroxtest::OperatorHome home{requiredEnv("FERROXCTL_SANDBOX"), serviceAccount()};
};

TEST_F(ImportSeedData, EveryRecordBecomesOneResourceAndASecondRunCreatesThemAgain) {
  auto done = run();
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  auto created = service.created();
  // In file order: 3 general and 3 service configurations, 2 lists, 3 shared
  // mailboxes, 2 contacts, 2 IAM group and 2 special mail-user configurations.
  std::vector<res::ResourceType> types;
  for (const auto& r : created) types.push_back(r.resource_type());
  EXPECT_EQ(types, (std::vector<res::ResourceType>{
                       res::MAIL_GLOBAL, res::MAIL_GLOBAL, res::MAIL_GLOBAL, res::MAIL_SERVICE,
                       res::MAIL_SERVICE, res::MAIL_SERVICE, res::MAIL_DISTRIBUTION_LIST,
                       res::MAIL_DISTRIBUTION_LIST, res::MAIL_SHARED_MAILBOX,
                       res::MAIL_SHARED_MAILBOX, res::MAIL_SHARED_MAILBOX, res::MAIL_CONTACT,
                       res::MAIL_CONTACT, res::KEL_IAM_GROUP, res::KEL_IAM_GROUP,
                       res::MAIL_SPECIAL_USER_CONFIGURATION, res::MAIL_SPECIAL_USER_CONFIGURATION}))
      << done.out;
  // 3 + 3 + 2 + 3 + 2 + 2 + 2 gives 17. The check is fatal because fixed positions up to 13 are
  // read below, which would be out of range in a shorter list.
  ASSERT_EQ(created.size(), 17u);
  EXPECT_EQ(done.out.find("could not be created"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("[17/17] Resource with name resources/17 was created (resourcetype "
                          "MAIL_SPECIAL_USER_CONFIGURATION)\n"),
            std::string::npos)
      << done.out;

  // The general configurations belong to the operating team and apply to
  // the organisations' teams.
  EXPECT_EQ(created[0].owner_group(), "groups/morna-it-infra");
  EXPECT_EQ(created[0].display_name(), "Abc Global Mail Configuration");
  ASSERT_FALSE(created[0].permissions().empty());
  EXPECT_EQ(created[0].permissions(0).principal_name(), "groups/morna-abc-vs");
  EXPECT_EQ(created[0].permissions(0).resource_role(), "resourcetypes/1/roles/applies");
  EXPECT_EQ(created[0].mail_global().org_prefix(), "abc");
  // A person is named by the resource name People has for the account.
  const auto& infra = created[13];
  // Position 13 is the first IAM group: six configurations, two lists, three mailboxes and two
  // contacts fill 0 to 12.
  EXPECT_EQ(infra.display_name(), "Infrastructure team");
  ASSERT_EQ(infra.permissions_size(), 2);
  EXPECT_EQ(infra.permissions(1).principal_type(), res::ResourcePermission::USER);
  EXPECT_EQ(infra.permissions(1).principal_name(), "users/9d8c7b6a");
  EXPECT_EQ(infra.permissions(1).resource_role(), "resourcetypes/6/roles/admin");
  // Position 11 is the first contact, after the three shared mailboxes at 8 to 10.
  EXPECT_EQ(created[11].display_name(), "Sponsor - Alice Partner (ABC)");

  // Only creates: the same folder again registers everything a second time.
  auto again = run();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // The registry keeps the first run's 17 resources and adds 17 more, as nothing matches new
  // records against those already there.
  EXPECT_EQ(service.created().size(), 34u) << again.out;
}

// The shared sandbox's own registry at its configured address, which checks
// the sign-in's tokens for real; it keeps what it holds in its state folder.
// No other test creates resources there.
TEST_F(ImportSeedData, TheSandboxRegistryAtTheConfiguredAddressHoldsTheImport) {
  const std::string registry = requiredEnv("FERROXCTL_SANDBOX_STATE") + "/resources/created.json";
  // The registry outlives a test run, so it may already hold earlier imports. Only the growth from
  // this count is judged.
  const auto before = nlohmann::json::parse(ferroxtest::slurp(registry));
  // Calls home.run directly because the fixture's run() would add --resourcesAddress and lead the
  // program to the test's own registry.
  auto done = home.run({"import-resources"}, "y\n");
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  const auto after = nlohmann::json::parse(ferroxtest::slurp(registry));
  ASSERT_EQ(after.size(), before.size() + 17) << done.out;
  std::vector<std::string> names;
  // Starts at the old size, so only the 17 new entries are looked at. Each must also appear in the
  // program's output with the name and type the registry stored.
  for (size_t i = before.size(); i < after.size(); ++i) {
    names.push_back(after[i]["displayName"]);
    EXPECT_NE(done.out.find("Resource with name " + after[i]["name"].get<std::string>() +
                            " was created (resourcetype " +
                            after[i]["resourceType"].get<std::string>() + ")\n"),
              std::string::npos)
        << after[i];
  }
  EXPECT_EQ(names.front(), "Abc Global Mail Configuration");
  EXPECT_EQ(names.back(), "IT on call");
  EXPECT_TRUE(service.created().empty()) << "the test's own registry was not asked";
}

TEST_F(ImportSeedData, ABrokenInputFileStopsBeforeTheFirstCreate) {
  struct Case {
    // `named` is the text the output must contain so that the operator can find the fault: the
    // file's name, or the unknown person.
    std::string file, text, named;
  };
  // The cases fail at different depths: YAML that does not parse, a word where a number belongs,
  // an account that cannot be resolved, and a list where a single value belongs.
  for (const auto& k : std::vector<Case>{
           {"data/distribution-lists/zz.yaml", "- identifier: [7\n", "zz.yaml"},
           {"data/smb/shared.yaml", "- identifier: seven\n", "shared.yaml"},
           {"data/kel-groups-full-spec.yaml",
            "- {displayName: Web, ownerGroup: morna-it-web, permissions: [{identifier: "
            "nosuchperson, role: member, type: user}]}\n",
            "nosuchperson"},
           {"data/mail-special-snowflakes-full-spec.yaml", "- quota: [1]\n",
            "mail-special-snowflakes-full-spec.yaml"},
       }) {
    // Remembers whether the seed data has this file, so the end of the loop can either restore its
    // text or remove the added file. Otherwise the next case would start with two faults and could
    // stop at the wrong one.
    const bool existed = fs::exists(home / k.file);
    const std::string good = existed ? ferroxtest::slurp(home / k.file) : "";
    ferroxtest::spit(home / k.file, k.text);
    auto r = run();
    EXPECT_EQ(r.status, 1) << k.file << "\n" << r.out;
    EXPECT_NE(r.out.find(k.named), std::string::npos) << k.file << "\n" << r.out;
    // Checked in each case, so a resource created before the fault was noticed is tied to the file
    // that caused it.
    EXPECT_EQ(r.out.find("Resource with name"), std::string::npos) << r.out;
    if (existed)
      ferroxtest::spit(home / k.file, good);
    else
      fs::remove(home / k.file);
  }
  // One look after the loop covers all four runs, because the registry keeps whatever it was
  // given.
  EXPECT_TRUE(service.created().empty());
}

}  // namespace
