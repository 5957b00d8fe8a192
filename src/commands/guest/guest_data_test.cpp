/*
 * Checks the guest records on their own, without console, directory or service: reading CSV files,
 * the validation rules, password generation and the check of end dates. The validation cases start
 * from one valid guest and break a single field, so the message can be compared in full. Files are
 * written to a temporary directory, and the expected errors name that path.
 */
#include "commands/guest/guest_data.hpp"

#include <gtest/gtest.h>

#include <set>

#include "testing/process.hpp"

namespace ferroxctl::guest {
namespace {

// The order differs from the members of GuestAccountData and there is an extra column, note.
// Reading must go by column name and pass over what it does not know.
const char* kHeader =
    "email,first_name,last_name,date_of_birth,start_date,end_date,Addresse,note\n";

// Sets just the fields that have rules; the others stay empty, which is allowed.
GuestAccountData valid() {
  GuestAccountData g;
  g.FirstName = "Gerda";
  g.LastName = "Gast";
  g.EmailAddress = "gerda.gast@example.org";
  return g;
}

TEST(GuestCsv, ReadsColumnsByNameAndRenewals) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "guests.csv",
                   std::string(kHeader) +
                       "gerda.gast@example.org,Gerda,Gast,01.02.1990,01.01.2027,31.12.2027,"
                       "\"Hauptstrasse 1, 8000 Zürich\",x\n");
  auto guests = ReadGuestDataFromCsv(dir / "guests.csv");
  ASSERT_TRUE(guests) << guests.error().message;
  ASSERT_EQ(guests->size(), 1u);
  const auto& g = (*guests)[0];
  EXPECT_EQ(g.FirstName, "Gerda");
  EXPECT_EQ(g.EmailAddress, "gerda.gast@example.org");
  EXPECT_EQ(g.DateOfBirth, "01.02.1990");
  EXPECT_EQ(g.EndDate, "31.12.2027");
  EXPECT_EQ(g.Address, "Hauptstrasse 1, 8000 Zürich");
  // The space before the closing brace belongs to the empty account name, which a file cannot
  // fill.
  EXPECT_EQ(showGuest(g),
            "{Gerda Gast 01.02.1990 gerda.gast@example.org 01.01.2027 31.12.2027 Hauptstrasse 1, "
            "8000 Zürich }");

  // The columns are swapped here, so reading by position would put the date into Kelid.
  ferroxtest::spit(dir / "renew.csv", "validUntil,kelid\n31.12.2027,gst1001\n");
  auto renewals = readRenewGuestDataFromCsv(dir / "renew.csv");
  ASSERT_TRUE(renewals) << renewals.error().message;
  ASSERT_EQ(renewals->size(), 1u);
  EXPECT_EQ((*renewals)[0].Kelid, "gst1001");
  EXPECT_EQ((*renewals)[0].ExpirationDate, "31.12.2027");

  // Column 18 counts from 1: the address takes 11 characters, the comma is 12, the quoted "Ger"
  // runs from 13 to 17, and the stray d is at 18.
  ferroxtest::spit(dir / "broken.csv", std::string(kHeader) + "a@b.example,\"Ger\"da,Gast,,,,,\n");
  auto broken = ReadGuestDataFromCsv(dir / "broken.csv");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "file " + (dir / "broken.csv") +
                                        ": line 2, column 18: text after the closing quote of a "
                                        "field");
}

TEST(ValidateGuest, NamesOfThreeToTwentyCharactersAndAUsableAddress) {
  EXPECT_TRUE(ValidateGuestAccountData(valid()));
  struct Case {
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*edit)(GuestAccountData&);
    std::string field, tag, shown;  // shown: the key as the file writes it and the value
  };
  // The limits are crossed by one: "Al" has 2 characters and the long last name has 21. An empty
  // name reports only "required", not "min" as well.
  const std::vector<Case> cases = {
      {[](GuestAccountData& g) { g.FirstName = "Al"; }, "FirstName", "min",
       "key first_name, value \"Al\""},
      {[](GuestAccountData& g) { g.LastName = "Abcdefghijklmnopqrstu"; }, "LastName", "max",
       "key last_name, value \"Abcdefghijklmnopqrstu\""},
      {[](GuestAccountData& g) { g.FirstName = ""; }, "FirstName", "required",
       "key first_name, value \"\""},
      {[](GuestAccountData& g) { g.EmailAddress = "no-at.example.org"; }, "EmailAddress", "email",
       "key email, value \"no-at.example.org\""},
      {[](GuestAccountData& g) { g.EmailAddress = "a@b@example.org"; }, "EmailAddress", "email",
       "key email, value \"a@b@example.org\""},
      {[](GuestAccountData& g) { g.EmailAddress = "a@example.org\r\nBcc: x@y.example"; },
       "EmailAddress", "email", "key email, value \"a@example.org\\r\\nBcc: x@y.example\""},
  };
  for (const auto& c : cases) {
    GuestAccountData g = valid();
    c.edit(g);
    auto r = ValidateGuestAccountData(g);
    ASSERT_FALSE(r) << c.field;
    // The whole text is compared, so a second violation in the same guest would fail the case.
    // These guests have no origin, hence the message begins with the key.
    EXPECT_EQ(r.error().message, c.shown + ": Key: 'GuestAccountData." + c.field +
                                     "' Error:Field validation for '" + c.field +
                                     "' failed on the '" + c.tag + "' tag");
  }
  // A guest read from a file is named by its row.
  GuestAccountData row = valid();
  row.FirstName = "Al";
  row.origin = {"guests.csv", std::nullopt, 3};
  // rfind from position 0 tests for a prefix: the file and line must stand in front of the key.
  EXPECT_EQ(ValidateGuestAccountData(row).error().message.rfind("file guests.csv: line 3: key "
                                                                "first_name, value \"Al\": Key: ",
                                                                0),
            0u);
  // Characters, not bytes: three umlauts are three characters, twenty too.
  GuestAccountData umlauts = valid();
  // In UTF-8 each of these letters takes two bytes. Twenty of them make 40 bytes, which a limit
  // counted in bytes would refuse.
  umlauts.FirstName = "Äöü";
  umlauts.LastName = "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ";
  EXPECT_TRUE(ValidateGuestAccountData(umlauts));
}

// The password is random, so the test pins its form instead of its value: 32 characters, a closing
// "#", no capital letters and each of the ten digits at least once.
TEST(GenerateGuest, OnePasswordForBothDirectories) {
  GuestAccountData g = valid();
  ASSERT_TRUE(GenerateGuestAccountData(g));
  EXPECT_EQ(g.LDAPPassword, g.ADPassword);
  // Stops the test here if the length is wrong, because back() on an empty string is undefined.
  ASSERT_EQ(g.LDAPPassword.size(), 32u);
  EXPECT_EQ(g.LDAPPassword.back(), '#');
  std::set<char> digits;
  for (char c : g.LDAPPassword) {
    EXPECT_FALSE(c >= 'A' && c <= 'Z');
    if (c >= '0' && c <= '9') digits.insert(c);
  }
  // The set keeps each digit once, so a size of 10 means that none from 0 to 9 is missing.
  EXPECT_EQ(digits.size(), 10u);
  GuestAccountData other = valid();
  ASSERT_TRUE(GenerateGuestAccountData(other));
  // Two guests must not share a password, which also rules out a constant result.
  EXPECT_NE(other.LDAPPassword, g.LDAPPassword);
  // The one-line form ends up in messages, so the password must not appear in it.
  EXPECT_EQ(showGuest(g).find(g.LDAPPassword), std::string::npos);
}

TEST(CheckEndDate, OnlyRealDaysOfTheFormDdMmYyyy) {
  // 2028 is a leap year, so 29.02. exists; the same day in 2027 is among the refused ones below.
  for (const char* good : {"31.12.2027", "29.02.2028", "01.01.2026"})
    EXPECT_TRUE(checkEndDate(good)) << good;
  // Covers wrong lengths, including a trailing space and single-digit parts, then wrong
  // separators, a letter among the digits, and days or months that do not exist.
  for (const char* bad : {"", "2027-12-31", "31.12.27", "32.12.2027", "29.02.2027", "00.01.2027",
                          "01.13.2027", "1.1.2027", "31.12.2027 ", "3a.12.2027", "31/12/2027"}) {
    auto r = checkEndDate(bad);
    ASSERT_FALSE(r) << bad;
    // Malformed text and impossible days get the same message, so the user is shown the expected
    // form in both cases.
    EXPECT_NE(r.error().message.find("DD.MM.YYYY"), std::string::npos);
  }
}

}  // namespace
}  // namespace ferroxctl::guest
