/*
 * Runs the contact manager against a private institution and checks both sides of each change: the
 * message queued at the provisioning service and what the directory then holds. The tests open a
 * manager in blocking or non-blocking mode through the fixture, make their changes, and close the
 * directory connection at the end. Every change gets a client context of its own, because a gRPC
 * context serves a single call.
 */
#include "manager/contact_manager.hpp"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl {
namespace {

using Strings = std::vector<std::string>;
namespace fxp = ::morna::ferroxapi;

// Each test has its own institution, so its queue and call counts hold only that test's requests
// and its edits do not reach other tests.
class ContactManagerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ContactManager> open(bool block) {
    // The wait is given the fixture's console and clock, so a test can read back whatever waiting
    // prints and does not depend on the system clock.
    auto m =
        NewContactManager(institution.directory().adUsername, institution.directory().adPassword,
                          Options{block}, {.console = console, .clock = clock});
    EXPECT_TRUE(m) << m.error().message;
    return std::move(*m);
  }
  // The last request queued, unpacked.
  template <class M>
  M lastSent() {
    auto queue = institution.ferroxapi().queue();
    M m;
    EXPECT_FALSE(queue.empty());
    // An empty queue fails the test but still returns a default message, because calling back() on
    // an empty container is undefined.
    if (!queue.empty()) {
      // Unpacking fails if the queued message is of another type than M, so this also checks which
      // kind of request was sent last.
      EXPECT_TRUE(queue.back().sent.UnpackTo(&m));
    }
    return m;
  }

  ferroxtest::PrivateInstitution institution;
  StringConsole console;
  FakeClock clock;
};

TEST_F(ContactManagerTest, ContactsAreCreatedEditedAndDeletedInTheDirectory) {
  // Blocking mode lets each change finish before the call returns, so the directory can be read
  // straight afterwards.
  auto manager = open(true);
  entity::Contact contact;
  contact.Email = "zed@new.example";
  contact.EmailAliases = {"zed.new@morna.example"};
  contact.DisplayName = "Zed New";
  contact.GivenName = "Zed";
  contact.FamilyName = "New";
  contact.KelDescription = "managed by MORNA";
  // Differs from KelDescription on purpose, so that the message shows which of the two was sent.
  contact.ResourceBase::Description = "not for the institution";
  contact.Visibility = entity::VisibilityStatus::VISIBLE;
  grpc::ClientContext c1;
  ASSERT_TRUE(manager->CreateContact(c1, contact));
  EXPECT_EQ(lastSent<fxp::CreateContactMessage>().description(), "managed by MORNA");
  auto created = manager->GetContact("zed@new.example");
  // The first test is that the lookup worked, the second that it found a contact.
  ASSERT_TRUE(created && *created);
  EXPECT_EQ((*created)->DisplayName, "Zed New");
  EXPECT_EQ((*created)->EmailAliases, Strings{"zed.new@morna.example"});

  // Unchanged: still a full edit, same address, no alias changes.
  grpc::ClientContext c2;
  ASSERT_TRUE(manager->UpdateContact(c2, "zed@new.example", contact));
  auto unchanged = lastSent<fxp::EditContactMessage>();
  EXPECT_EQ(unchanged.new_email().prefix(), unchanged.current_email().prefix());
  EXPECT_EQ(unchanged.new_email().domain(), "new.example");
  EXPECT_EQ(unchanged.internal_aliases_to_add_size(), 0);
  EXPECT_EQ(unchanged.internal_aliases_to_remove_size(), 0);
  // Named in other letters: the edit names the contact as the directory spells it.
  grpc::ClientContext c2b;
  // The directory finds the contact despite the capitals, so the update is not refused.
  ASSERT_TRUE(manager->UpdateContact(c2b, "ZED@New.example", contact));
  auto spelled = lastSent<fxp::EditContactMessage>();
  EXPECT_EQ(spelled.current_email().prefix(), "zed");
  EXPECT_EQ(spelled.current_email().domain(), "new.example");

  contact.EmailAliases = {"zed@morna.example"};
  contact.DisplayName = "Zed Newer";
  grpc::ClientContext c3;
  ASSERT_TRUE(manager->UpdateContact(c3, "zed@new.example", contact));
  auto swapped = lastSent<fxp::EditContactMessage>();
  ASSERT_EQ(swapped.internal_aliases_to_add_size(), 1);
  EXPECT_EQ(swapped.internal_aliases_to_add(0).prefix(), "zed");
  ASSERT_EQ(swapped.internal_aliases_to_remove_size(), 1);
  EXPECT_EQ(swapped.internal_aliases_to_remove(0).prefix(), "zed.new");
  auto edited = *manager->GetContact("zed@new.example");
  EXPECT_EQ(edited->DisplayName, "Zed Newer");
  EXPECT_EQ(edited->EmailAliases, Strings{"zed@morna.example"});

  // The alias spelled in capitals is the same alias: neither added nor removed, and kept.
  contact.EmailAliases = {"ZED@Morna.example"};
  grpc::ClientContext c3b;
  ASSERT_TRUE(manager->UpdateContact(c3b, "zed@new.example", contact));
  auto respelled = lastSent<fxp::EditContactMessage>();
  EXPECT_EQ(respelled.internal_aliases_to_add_size(), 0);
  EXPECT_EQ(respelled.internal_aliases_to_remove_size(), 0);
  EXPECT_EQ((*manager->GetContact("zed@new.example"))->EmailAliases, Strings{"zed@morna.example"});

  grpc::ClientContext c4;
  ASSERT_TRUE(manager->DeleteContact(c4, "zed@new.example"));
  // The star unwraps the result, so what is tested is the optional: it has to be empty once the
  // contact is gone.
  EXPECT_FALSE(*manager->GetContact("zed@new.example"));
  // Requests that were awaited and succeeded print nothing either.
  EXPECT_EQ(console.output(), "");
  manager->TearDown();
}

TEST_F(ContactManagerTest, ChangesTheDirectoryCannotTakeAreRefusedBeforeSending) {
  auto manager = open(true);
  // The refusal below depends on the institution's directory already holding this address.
  entity::Contact alice;
  alice.Email = "alice@partner.example";
  grpc::ClientContext c1;
  auto exists = manager->CreateContact(c1, alice);
  ASSERT_FALSE(exists);
  EXPECT_EQ(exists.error().message,
            "Contact for this email address already exists and can not be created.\n");
  grpc::ClientContext c2;
  // The address looked up and the one in the desired contact differ, so the message shows that the
  // error names the former.
  auto missing = manager->UpdateContact(c2, "nobody@nowhere.example", alice);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Contact with email address nobody@nowhere.example does not exist, so it can not be "
            "updated.\n");
  // Neither refusal may leave a request behind, even though the manager was opened in blocking
  // mode.
  EXPECT_TRUE(institution.ferroxapi().queue().empty());
  manager->TearDown();
}

TEST_F(ContactManagerTest, WithoutBlockingEachChangeReturnsOnceQueued) {
  // With an hour's delay the requests stay unfinished throughout the test, so the directory keeps
  // its old state and a call that waited would be noticed.
  institution.ferroxapi().setDelay(std::chrono::hours(1));
  auto manager = open(false);
  entity::Contact contact;
  contact.Email = "later@new.example";
  grpc::ClientContext c1, c2;
  ASSERT_TRUE(manager->CreateContact(c1, contact));
  // Bob is in the directory from the start, which lets the last check tell a queued deletion from
  // a finished one.
  ASSERT_TRUE(manager->DeleteContact(c2, "bob@partner.example"));
  EXPECT_EQ(institution.ferroxapi().queue().size(), 2u);
  // A count of zero shows that the manager did not ask the service how its requests were getting
  // on.
  EXPECT_EQ(institution.ferroxapi().callCounts()["GetRequestMessage"], 0);
  EXPECT_EQ(console.output(), "");
  EXPECT_TRUE(*manager->GetContact("bob@partner.example")) << "not carried out yet";
  manager->TearDown();
}

}  // namespace
}  // namespace ferroxctl
