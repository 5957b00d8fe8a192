/*
 * Checks which field differences the contact differ reports, by changing one copy of a sample
 * contact and comparing it with an untouched copy. Each table row holds an edit and the paths it
 * should yield; the loop cuts the reported paths down to field level and compares them as sorted
 * lists, so repeats count but order does not.
 */
#include "commands/contact/resource_differ.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "entity/records.hpp"
#include "support/text.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::contact {
namespace {

// Sets each field on the update paths, so a row's edit is a change from a known value and not from
// a default.
entity::Contact alice() {
  entity::Contact c;
  c.Email = "alice@partner.example";
  c.EmailAliases = {"alice.partner@morna.example", "ap@morna.example"};
  c.DisplayName = "Alice Partner (ABC)";
  c.GivenName = "Alice";
  c.FamilyName = "Partner";
  c.KelDescription = "Contact for Alice Partner (ABC) managed by MORNA";
  c.Visibility = entity::VisibilityStatus::VISIBLE;
  return c;
}

std::string joined(const std::vector<std::string>& path) { return join(path, "."); }

TEST(ContactDiffer, UpdatesOnTheContactFieldsAndNotOnTheCaseOfAnAddress) {
  struct Case {
    const char* name;
    // Applied to the desired side; the current side stays as alice() made it.
    std::function<void(entity::Contact&)> desired;
    std::vector<std::string> changedPaths;  // the first path element of each change
  };
  for (const auto& k : std::vector<Case>{
           {"same", [](entity::Contact&) {}, {}},
           {"addresses in capitals",
            [](entity::Contact& c) {
              c.Email = "Alice@Partner.example";
              // The two aliases also swap places here, so their order must not count as a
              // difference either.
              c.EmailAliases = {"AP@morna.example", "Alice.Partner@MORNA.example"};
            },
            {}},
           // Once per update path that matches it: "MailBase.Email" matches the
           // aliases' path too, as the report has always listed them.
           {"one alias replaced",
            [](entity::Contact& c) { c.EmailAliases[1] = "a.p@morna.example"; },
            {"MailBase.EmailAliases", "MailBase.EmailAliases"}},
           {"another address",
            [](entity::Contact& c) { c.Email = "alice@other.example"; },
            {"MailBase.Email"}},
           {"hidden in the directory",
            [](entity::Contact& c) { c.Visibility = entity::VisibilityStatus::HIDDEN; },
            {"MailBase.Visibility"}},
           {"names",
            [](entity::Contact& c) {
              c.GivenName = "Alicia";
              c.FamilyName = "P";
            },
            {"GivenName", "FamilyName"}},
           {"description for the institution",
            [](entity::Contact& c) { c.KelDescription = "Contact for A managed by MORNA"; },
            {"KelFields.KelDescription"}},
           {"fields that are never compared",
            [](entity::Contact& c) {
              // None of these four fields is on an update path, so changing them must not plan an
              // update.
              c.ResourceBase::Description = "Sponsor";
              c.OwnerGroup = "morna-abc-vs";
              c.ShortName = "A";
              c.MemberGroups = {"morna-vs"};
            },
            {}},
       }) {
    entity::Contact current = alice(), desired = alice();
    k.desired(desired);
    auto log = ResourceDiffer().Diff(current, desired);
    ASSERT_TRUE(log) << k.name;
    std::vector<std::string> paths;
    for (const auto& change : *log) {
      std::vector<std::string> field = change.Path;
      // A changed alias is reported with its place in the list: MailBase, EmailAliases, 1 becomes
      // MailBase.EmailAliases. A one-part path such as GivenName stays whole.
      if (field.size() > 2) field.resize(2);  // list positions
      paths.push_back(joined(field));
    }
    std::sort(paths.begin(), paths.end());
    auto expected = k.changedPaths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected) << k.name;
  }
}

}  // namespace
}  // namespace ferroxctl::contact
