/*
 * Checks two uses of the shared-mailbox state: lookup by target id and the rows of the CSV
 * processor.
 */
#include <gtest/gtest.h>

#include "commands/smb/processing_state.hpp"
#include "commands/smb/processor.hpp"
#include "support/files.hpp"
#include "testing/process.hpp"

namespace ferroxctl::smb {
namespace {

// Stores the mailbox under its number, so a second call with the same number replaces the first.
void add(ProcessingStateImpl& state, std::int64_t number, const std::string& key) {
  auto m = std::make_shared<entity::SharedMailbox>();
  m->Identifier = number;
  m->OrgKey = key;
  m->Email = "s" + std::to_string(number) + "@abc.morna.example";
  state.mailboxes[number] = m;
}

TEST(SmbState, TargetIdsAreDecimalNumbers) {
  ProcessingStateImpl state;
  add(state, 12, "AbC");
  EXPECT_EQ(state.Type(), "Shared Mailbox");
  EXPECT_TRUE(state.GetByTargetSystemId("12"));
  // The whole text must be a plain decimal number: no blank, sign or suffix. "13" is well formed
  // but was not added, and the last value exceeds 64 bits.
  for (const char* bad : {"", "12x", " 12", "0x0c", "13", "+12", "99999999999999999999"})
    EXPECT_FALSE(state.GetByTargetSystemId(bad)) << bad;
  EXPECT_EQ(*state.ListTargetSystemIds(), std::vector<std::string>{"12"});
}

TEST(SmbLinkFile, RowsByNumberAndAMissingDirectoryFails) {
  ProcessingStateImpl state;
  add(state, 40, "abc");
  add(state, 3, "abc");
  add(state, 12, "AbC");
  ferroxtest::TempDir dir;
  auto written = CsvFileProcessor(dir / "out.csv").Process(state);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_TRUE(written->empty());
  // Added as 40, 3, 12 but written as 3, 12, 40; sorting as text would put 12 first. The key "AbC"
  // comes out in lower case.
  EXPECT_EQ(*readFile(dir / "out.csv"),
            "Security Group,Security Group Mail,Mailbox Username,Mailbox Mail,Send-As "
            "Authorisation\n"
            "morna-smb-3,morna-smb-3@morna.example,smb-3-abc,s3@abc.morna.example,\n"
            "morna-smb-12,morna-smb-12@morna.example,smb-12-abc,s12@abc.morna.example,\n"
            "morna-smb-40,morna-smb-40@morna.example,smb-40-abc,s40@abc.morna.example,\n");
  EXPECT_FALSE(CsvFileProcessor(dir / "missing/out.csv").Process(state));
}

}  // namespace
}  // namespace ferroxctl::smb
