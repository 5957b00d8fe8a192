/*
 * Loads the shared sandbox's contacts through KelLoader and checks which addresses come back, that
 * a lookup ignores letter case, and which type the records have.
 */
#include "commands/contact/kel_loader.hpp"

#include <gtest/gtest.h>

#include "commands/contact/processing_state.hpp"
#include "manager/connections.hpp"
#include "manager/contact_manager.hpp"
#include "manager/directory.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/settings.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl::contact {
namespace {

// The shared sandbox's contacts: bob@partner.example lacks the marker.
TEST(ContactCurrent, OnlyContactsCarryingTheMarker) {
  setSettings(ferroxtest::sandboxSettings());
  auto slapd = ferroxtest::sharedSlapd();
  auto ad = getAdConnection(slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(ad) << ad.error().message;
  ContactManager manager(std::move(*ad), nullptr, Options{}, ferroxtest::unreadWait());
  auto state = KelLoader(manager).Load();
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(*(*state)->ListTargetSystemIds(),
            (std::vector<std::string>{"a+b@partner.example", "alice@partner.example",
                                      "carol@friends.example"}));
  // Asked for with a capital A although the key is lower case, so the lookup itself has to fold
  // the id.
  auto alice = std::dynamic_pointer_cast<entity::Contact>(
      (*state)->GetByTargetSystemId("Alice@partner.example"));
  ASSERT_TRUE(alice);
  // The cast above would also accept a type derived from Contact; this holds the loader to storing
  // the plain base part.
  EXPECT_EQ(typeid(*alice), typeid(entity::Contact));
  EXPECT_EQ(alice->DisplayName, "Alice Partner");
  setSettings(Settings::builtIn());
}

}  // namespace
}  // namespace ferroxctl::contact
