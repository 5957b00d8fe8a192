/*
 * Compares YAML reports with expected files from the source tree and searches them for password
 * values. The records carry recognisable secrets, so a leak is found by a plain text search,
 * independently of the expected file.
 */
#include "syncer/report_yaml.hpp"

#include <gtest/gtest.h>

#include "entity/records.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

// A missing environment variable or file concerns the test setup; the path is built from the
// source directory, not the working directory.
std::string expectedFile(const std::string& name) {
  return ferroxtest::slurp(ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") +
                           "/src/syncer/testdata/" + name);
}

TEST(YamlReport, UpdatesAndMemberUpdates) {
  auto update = std::make_shared<DiffAction>();
  update->Type = DiffUpdate;
  update->TargetSystemResourceId = "7";
  update->Email = "smb7@morna.example";
  auto record = ferroxtest::smb(7, "New name");
  // One alias is spelled like a YAML boolean, yet it has to remain a string in the report.
  record->EmailAliases = {"true", "alias@morna.example"};
  // The same secret sits in the record and in the changelog below, so both ways into the report
  // are covered.
  record->AdPassword = "s3cret";
  update->Data = record;
  update->Changelog = Changelog{{ChangeUpdate, {"MailBase", "DisplayName"}, "Old name", "New name"},
                                {ChangeCreate, {"MailBase", "EmailAliases", "0"}, nullptr, "true"},
                                {ChangeUpdate, {"MailboxBase", "AdPassword"}, "", "s3cret"}};
  auto members = std::make_shared<DiffAction>();
  members->Type = DiffMemberUpdate;
  members->TargetSystemResourceId = "7";
  members->Email = "smb7@morna.example";
  members->MembersToAdd = std::vector<std::string>{"x", "y"};
  // Set but empty, in contrast to the update above, whose member lists were never set; the report
  // keeps the two apart.
  members->MembersToRemove = std::vector<std::string>{};
  members->ExecutionResult = ExecutionError;
  members->Msg =
      "Execution of action {…} failed: failed to add members. Original error message was: no.\n";
  const std::string yaml = yamlReportOf({update, members});
  EXPECT_EQ(yaml, expectedFile("updates-and-member-updates.yaml"));
  EXPECT_EQ(yaml.find("s3cret"), std::string::npos);
  // Neither a record nor a changelog was given to the member update, so both texts are a bare
  // null.
  EXPECT_EQ(*members->YamlStringOfData(), "null\n");
  EXPECT_EQ(*members->YamlStringOfChangelog(), "null\n");
  EXPECT_EQ(yamlReportOf({}), "[]\n");
}

TEST(YamlReport, MailboxCreationWithoutPasswords) {
  auto mailbox = std::make_shared<entity::Mailbox>();
  mailbox->DisplayName = "Erika Muster";
  mailbox->Email = "erika.muster@morna.example";
  mailbox->OrgKey = "abc";
  mailbox->Quota = entity::QuotaSetting::QUOTA_1_GB;
  mailbox->AdPassword = "ad-S3cret#";
  mailbox->LdapPassword = "ldap-S3cret#";
  mailbox->Username = "emuster";
  mailbox->PrimaryKelid = "em123";
  auto create = std::make_shared<DiffAction>();
  create->Type = DiffCreate;
  create->TargetSystemResourceId = "emuster";
  create->Email = "erika.muster@morna.example";
  create->Data = mailbox;
  const std::string yaml = yamlReportOf({create});
  EXPECT_EQ(yaml, expectedFile("mailbox-create.yaml"));
  EXPECT_EQ(yaml.find("S3cret"), std::string::npos);
  // Leaving out the first letter matches both "Password" and "password", so this rules out the
  // field names as well as the values.
  EXPECT_EQ(yaml.find("assword"), std::string::npos);
  // The record's text is also produced on its own, apart from the report, and must hide the same
  // secrets.
  auto data = create->YamlStringOfData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->find("S3cret"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::syncer
