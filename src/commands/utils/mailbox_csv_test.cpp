/*
 * Writes mailboxes to CSV inside a throwaway working directory and compares the file byte for
 * byte, along with its permission bits. The fixture changes the directory of the whole process,
 * because the code under test writes to a relative "tmp/" path. Each test decides for itself
 * whether "tmp" exists.
 */
#include "commands/utils/mailbox_csv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

// Runs the test body with a temporary working directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time dir goes away.
  void TearDown() override { std::filesystem::current_path(old); }
  ferroxtest::TempDir dir;
  std::filesystem::path old;
};

// The comma and quotes in DisplayName and the line break in Description are there to force CSV
// quoting; the ID, home and shell fields stay unset to show empty columns.
entity::Mailbox mailbox() {
  entity::Mailbox m;
  m.DisplayName = "Doe, Jane \"JD\"";
  m.Email = "jane.doe@abc.morna.example";
  m.EmailAliases = {"jd@abc.morna.example", "jane@abc.morna.example"};
  m.Visibility = entity::VisibilityStatus::VISIBLE;
  m.OrgKey = "abc";
  m.Quota = entity::QuotaSetting::QUOTA_1_GB;
  m.AdPassword = "ad-secret";
  m.LdapPassword = "ldap-secret";
  m.Username = "abc-jdoe";
  m.GivenName = "Jane";
  m.FamilyName = "Doe";
  m.Description = "line one\nline two";
  m.PrimaryKelid = "jdoe";
  m.PrimaryEmailPriority = 3;
  m.ReasonForMailbox = {"morna-abc-vs"};
  return m;
}

TEST_F(InTempDir, MailboxCsvHasTheFieldColumnsAndQuotesWhereNeeded) {
  std::filesystem::create_directory("tmp");
  ASSERT_TRUE(WriteMailboxDataToCsv("created.csv", {mailbox(), entity::Mailbox{}}));
  // Quotes inside a quoted cell are doubled, so the JSON list ["morna-abc-vs"] appears as
  // "[""morna-abc-vs""]". The default record shows the unset forms: empty text, [] for lists, 0
  // for the priority and the NO_CHANGE names for the enumerations.
  EXPECT_EQ(ferroxtest::slurp("tmp/created.csv"),
            "DisplayName,Email,EmailAliases,Visibility,OrgKey,Quota,AdPassword,LdapPassword,"
            "Username,GivenName,FamilyName,Description,GidNumber,UidNumber,HomeDirectory,"
            "HomeDrive,LoginShell,PrimaryKelid,PrimaryEmailPriority,ReasonForMailbox\n"
            "\"Doe, Jane \"\"JD\"\"\",jane.doe@abc.morna.example,"
            "\"[\"\"jd@abc.morna.example\"\",\"\"jane@abc.morna.example\"\"]\",VISIBLE,abc,"
            "QUOTA_1_GB,ad-secret,ldap-secret,abc-jdoe,Jane,Doe,\"line one\nline two\",,,,,,"
            "jdoe,3,\"[\"\"morna-abc-vs\"\"]\"\n"
            ",,[],NO_CHANGE_TO_VISIBILITY,,NO_CHANGE_TO_QUOTA,,,,,,,,,,,,,0,[]\n");
  struct stat st {};
  ASSERT_EQ(stat("tmp/created.csv", &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing file readable by others is replaced and made owner-only again.
  chmod("tmp/created.csv", 0644);
  ASSERT_TRUE(WriteMailboxDataToCsv("created.csv", {}));
  ASSERT_EQ(stat("tmp/created.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // If the first line break is also the last character, the file holds exactly one line.
  EXPECT_EQ(ferroxtest::slurp("tmp/created.csv").find('\n') + 1,
            ferroxtest::slurp("tmp/created.csv").size())
      << "the header alone";
}

TEST_F(InTempDir, MailboxCsvNeedsTheTmpDirectory) {
  auto r = WriteMailboxDataToCsv("created.csv", {mailbox()});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("tmp/"), std::string::npos) << r.error().message;
  EXPECT_FALSE(std::filesystem::exists("tmp"));
}

}  // namespace
}  // namespace ferroxctl
