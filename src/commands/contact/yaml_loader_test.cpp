// The desired contacts: the contacts file, the contact name file and the
// organisation contacts below the parent groups, against a private People
// service; then the processing that completes them.
#include "commands/contact/yaml_loader.hpp"

#include <gtest/gtest.h>

#include "commands/contact/crud.hpp"
#include "commands/contact/processing_state.hpp"
#include "commands/contact/processor.hpp"
#include "fake/people_service.hpp"
#include "manager/contact_manager.hpp"
#include "manager/directory.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "support/settings.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::contact {
namespace {

using ferroxtest::peopleGroup;
using Names = std::vector<std::string>;

// The display name later serves as the contact's short name and the German title as its full name.
rud::people::Group organisation(const std::string& id, const std::string& parent,
                                const std::string& email, const std::string& display,
                                const std::string& title) {
  auto g = peopleGroup(id, parent);
  g.set_email(email);
  g.set_display_name(display);
  g.set_title_de(title);
  return g;
}

// Three parent groups and the cases around them: organisations with an address, one without, one
// the name file skips, one nested a level too deep and one below no parent.
ferroxsandbox::PeopleDirectory groups() {
  return {{peopleGroup("morna-1300-asorg"), peopleGroup("morna-1400-anorg"),
           peopleGroup("morna-1500-po"),
           organisation("morna-1310-chess-club", "morna-1300-asorg", "info@chess.example", "Chess",
                        "Schachklub"),
           organisation("morna-1320-Züri", "morna-1300-asorg", "hallo@zueri.example", "Zurich",
                        "Zürcher Verein"),
           organisation("morna-1330-nomail", "morna-1300-asorg", "", "No mail", "Ohne"),
           organisation("morna-1410-skipped", "morna-1400-anorg", "s@skip.example", "S", "S"),
           organisation("morna-1510-party", "morna-1500-po", "party@po.example", "Party", "Partei"),
           organisation("morna-1511-deep", "morna-1510-party", "deep@po.example", "Deep", "Tief"),
           organisation("morna-9999-other", "", "other@x.example", "Other", "Andere")},
          {}};
}

// Runs a private People service and a group manager connected to it, with a temporary directory
// for the two YAML files. SetUp writes names.yaml; a test that needs contacts.yaml supplies its
// text through load().
class ContactDesired : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(ctx));
    // Must match the token that the service's check below accepts, or the group listing would be
    // refused.
    ferroxtest::signInWith("token");
    manager = std::make_unique<GroupManager>(std::move(*getPeopleClient(service.address())),
                                             ferroxtest::slotContexts());
    // The first key is in capitals on purpose: keys are matched without regard to case.
    ferroxtest::spit(dir / "names.yaml", "OVERWRITE: {club: Chess.Club}\nskip: [skipped]\n");
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // A failure to build the loader and a failure to load come back the same way, so a test need not
  // tell them apart.
  Result<std::shared_ptr<syncer::ResourceProcessingState>> load(const std::string& contacts) {
    ferroxtest::spit(dir / "contacts.yaml", contacts);
    auto loader = NewYamlLoader(dir / "contacts.yaml", dir / "names.yaml", *manager,
                                organisationParentGroups());
    if (!loader) return std::unexpected(loader.error());
    return (*loader)->Load();
  }
  // Throws on a missing contact, since a fatal gtest assertion cannot be used in a function that
  // returns a value; the test then fails with the address in its message.
  static entity::Contact& get(syncer::ResourceProcessingState& s, const std::string& address) {
    auto c = std::dynamic_pointer_cast<entity::Contact>(s.GetByTargetSystemId(address));
    if (!c) throw std::runtime_error("no contact " + address);
    return *c;
  }

  // Declared before the manager and so destroyed after it: the client goes away while its service
  // still exists.
  ferroxsandbox::PeopleService service{groups(), [](std::string_view t) { return t == "token"; }};
  std::unique_ptr<GroupManager> manager;
  ferroxtest::TempDir dir;
};

TEST_F(ContactDesired, OneContactPerOrganisationWithMailBelowTheParents) {
  // contacts.yaml does not exist in this test. Building the loader reads the name file, and
  // LoadOrganizations works from the groups alone.
  auto loader = NewYamlLoader(dir / "contacts.yaml", dir / "names.yaml", *manager,
                              organisationParentGroups());
  ASSERT_TRUE(loader) << loader.error().message;
  auto made = (*loader)->LoadOrganizations();
  ASSERT_TRUE(made) << made.error().message;
  Names addresses, aliases, keys;
  for (const auto& c : *made) {
    addresses.push_back(c.Email);
    aliases.push_back(c.EmailAliases.at(0));
    keys.push_back(c.OrgKey);
  }
  // In the parents' order. The 1400 parent adds nothing, as its one child is skipped; nomail has
  // no address, deep sits below party, and other has no parent.
  EXPECT_EQ(addresses, (Names{"info@chess.example", "hallo@zueri.example", "party@po.example"}));
  // The key is the last dash-separated part with its case kept: morna-1310-chess-club gives club,
  // which the name file maps to Chess.Club for the alias.
  EXPECT_EQ(keys, (Names{"club", "Züri", "party"}));
  EXPECT_EQ(aliases,
            (Names{"chess.club@morna.example", "zueri@morna.example", "party@morna.example"}))
      << "overwritten, transliterated, lower-cased";
  const auto& chess = made->at(0);
  EXPECT_EQ(chess.OwnerGroup, "morna-0300-vs");
  EXPECT_EQ(chess.Description, "Contact for Chess");
  EXPECT_EQ(chess.ShortName, "Chess");
  EXPECT_EQ(chess.FullName, "Schachklub");
}

TEST_F(ContactDesired, FileContactsThenOrganisationsCompletedByTheProcessor) {
  // Jane has no short or full name and Board has no given or family name, so each takes a
  // different branch of the processor. Jane's displayName is there to be replaced.
  auto state = load(
      "- primaryEmail: Jane.Doe@Partner.example\n  givenName: Jane\n  familyName: Doe\n"
      "  orgKey: abc\n  ownerGroup: morna-abc-vs\n  description: Sponsor\n"
      "  displayName: overwritten\n  visibility: 2\n"
      "- {primaryEmail: board@club.example, shortName: Board, fullName: Club, orgKey: abc,\n"
      "   ownerGroup: morna-abc, description: Board}\n");
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ((*state)->Type(), "contacts");
  // File contacts and generated ones share one map, so they come out mixed in byte order and not
  // in load order.
  EXPECT_EQ(*(*state)->ListTargetSystemIds(),
            (Names{"board@club.example", "hallo@zueri.example", "info@chess.example",
                   "jane.doe@partner.example", "party@po.example"}))
      << "keyed by the lower-cased address";
  ProcessorImpl processor;
  EXPECT_EQ(processor.Description(),
            "The calendar processor sets the calendar settings that are needed for the kel system");
  auto warnings = processor.Process(**state);
  ASSERT_TRUE(warnings);
  EXPECT_TRUE(warnings->empty());

  const auto& jane = get(**state, "JANE.DOE@partner.example");
  // Lower-casing applies to the key alone; the contact keeps the spelling of the file.
  EXPECT_EQ(jane.Email, "Jane.Doe@Partner.example");
  EXPECT_EQ(jane.DisplayName, "Jane Doe (ABC)");
  EXPECT_EQ(jane.KelDescription, "Contact for Jane Doe (ABC) managed by MORNA");
  EXPECT_EQ(jane.KelName, "Jane.Doe@Partner.example");
  EXPECT_EQ(jane.Visibility, entity::VisibilityStatus::VISIBLE);

  const auto& board = get(**state, "board@club.example");
  EXPECT_EQ(board.DisplayName, "Board - Club (ABC)");
  // Copied from the short and full name, since the file gives Board neither of these.
  EXPECT_EQ(board.GivenName, "Board");
  EXPECT_EQ(board.FamilyName, "Club");
  EXPECT_EQ(get(**state, "info@chess.example").DisplayName, "Chess - Schachklub (CLUB)");
  const auto& zueri = get(**state, "hallo@zueri.example");
  // An ASCII-only conversion would leave the ü small and give "ZüRI".
  EXPECT_TRUE(zueri.DisplayName.ends_with(" (ZÜRI)"))
      << "upper case in every alphabet: " << zueri.DisplayName;
  EXPECT_TRUE(zueri.KelDescription.ends_with(" (ZÜRI) managed by MORNA")) << zueri.KelDescription;
  EXPECT_TRUE((*state)->GetByTargetSystemId("deep@po.example") == nullptr)
      << "direct children only";
}

TEST_F(ContactDesired, SharedAddressesAndBadFilesStopTheLoad) {
  // A template with two %s places, the primary address and then one alias.
  const std::string contact =
      "- {primaryEmail: %s, emailAliases: [%s], givenName: A, familyName: B, orgKey: k,"
      " ownerGroup: g, description: d}\n";
  auto one = [&](const std::string& email, const std::string& alias) {
    std::string s = contact;
    // Each replace fills the first %s still left, so the address has to go in before the alias.
    s.replace(s.find("%s"), 2, email);
    s.replace(s.find("%s"), 2, alias);
    return s;
  };
  // In order: one alias on two contacts in different case, reported in lower case; a file contact
  // against the generated contact with the same primary address, so both names are equal; a file
  // alias against a generated alias; and a list where text belongs. In the last, the bracket after
  // "- {primaryEmail: " is the 18th character, hence column 18.
  std::pair<std::string, std::string> cases[] = {
      {one("a@x.example", "same@x.example") + one("b@x.example", "SAME@x.example"),
       "The contacts a@x.example and b@x.example share the address same@x.example"},
      {one("info@chess.example", "a@x.example"),
       "The contacts info@chess.example and info@chess.example share the address "
       "info@chess.example"},
      {one("a@x.example", "party@morna.example"),
       "The contacts a@x.example and party@po.example share the address party@morna.example"},
      {"- {primaryEmail: [a]}\n", "contacts.yaml: line 1, column 18: [0].primaryEmail"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = load(text);
    ASSERT_FALSE(r) << text;
    // Looked for inside the message, because the path of the temporary directory changes between
    // runs.
    EXPECT_NE(r.error().message.find(expected), std::string::npos) << r.error().message;
  }

  // A list where overwrite needs a mapping, a mapping where skip needs a list, a list at the top
  // level, and text that is not valid YAML.
  for (const char* names : {"overwrite: [a]\n", "skip: {a: b}\n", "- a\n", "{unclosed\n"}) {
    ferroxtest::spit(dir / "names.yaml", names);
    // The parent list is empty, and the error must already come from building the loader, before
    // any Load.
    auto loader = NewYamlLoader(dir / "contacts.yaml", dir / "names.yaml", *manager, {});
    ASSERT_FALSE(loader) << names;
    EXPECT_NE(loader.error().message.find("names.yaml"), std::string::npos);
  }
  // A missing name file is an error too; it does not count as an empty one.
  EXPECT_FALSE(NewYamlLoader(dir / "contacts.yaml", dir / "missing.yaml", *manager, {}));
}

TEST(ContactParts, AStateOfAnotherKindStopsTheProgram) {
  ferroxtest::TestState other;
  ProcessorImpl processor;
  // The statement runs in a child process, so the stop does not end the test run, and the text
  // must appear in the child's error output.
  EXPECT_DEATH((void)processor.Process(other),
               "contact validate failed to convert ResourceProcessingState to contact processing "
               "state");
}

TEST(ContactParts, ARecordOfAnotherKindStopsTheChangeOperations) {
  entity::SharedMailbox other;
  // Built with null connections, since the record's type has to be checked before the manager
  // sends anything. A crash further on would lack the expected message and fail the test.
  ContactManager manager(nullptr, nullptr, Options{}, ferroxtest::unreadWait());
  Crud crud(manager);
  const char* message = "action data of a contact should be of type entity.Contact";
  EXPECT_DEATH((void)crud.Create(other), message);
  EXPECT_DEATH((void)crud.Update("x@partner.example", other), message);
  EXPECT_DEATH((void)crud.Delete("x@partner.example", other), message);
}

}  // namespace
}  // namespace ferroxctl::contact
