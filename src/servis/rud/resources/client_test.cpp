#include "servis/rud/resources/client.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

// Without TLS every call's bearer token crosses the wire as it is: a
// plaintext channel is dialled toward this machine only, a TLS one anywhere.
TEST(ResourcesClient, PlaintextOnlyTowardThisMachine) {
  struct Case {
    const char* address;
    bool plaintextAllowed;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", true},
      {"localhost:5000", true},
      {"[::1]:5000", true},
      {"resources.example:443", false},
      {"10.0.0.5:8080", false},
      {"localhost.example:443", false},
      {"127.0.0.1.example:443", false},
      {"dns:///resources.example:443", false},
      {"ipv4:192.0.2.1:443", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto plaintext = NewResourcesClient(c.address, true);
    EXPECT_EQ(static_cast<bool>(plaintext), c.plaintextAllowed);
    if (!plaintext) {
      EXPECT_EQ(plaintext.error().message,
                "insecure (plaintext) can only be used on localhost, not toward " +
                    std::string(c.address));
    }
    EXPECT_TRUE(NewResourcesClient(c.address, false));
  }
}

}  // namespace
}  // namespace ferroxctl
