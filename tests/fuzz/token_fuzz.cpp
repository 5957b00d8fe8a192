// The sign-in texts from outside: tokens (checked against a key set), token
// endpoint answers, and token cache files (which another program or a disk
// fault may have written). Each either reads or fails; a cache file that reads
// is written back the same.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "client-auth/jwt.hpp"
#include "client-auth/oidc.hpp"
#include "client-auth/token_cache.hpp"

namespace {

using namespace ferroxctl::clientauth;

// The public half of the key that signed the seed corpus's tokens.
const nlohmann::json& keySet() {
  static const nlohmann::json keys = nlohmann::json::parse(R"({"keys": [
    {"kty": "RSA", "kid": "fuzz", "use": "sig", "alg": "RS256", "e": "AQAB",
     "n": "vmB_SyRIT0FNrz7spTwjex1x0RH-gG37FtOcn04pwXFhNo0-iJAFH2mGoPMC5u0_PnYTTHrlVts70RHcNp8d2WchFpXlHapdhdaEXt5qSw8Ai6X318pjobJGvEPlq1LWZgnblJIO4Ne0HooYdxcVyR9UAzEHAV4EkrDqmKoA5eJIIdPa3VzNGLtLSCq964_hv0gzkwJ9WlBpw6oOG7KwMGt4sInj_pFKe_tY3KJYl4c8WwRz7CzdorwjFlZP4w_R4-08j7xGG3qPh-UB04sFKBNDqfNR3ye4mVsQWSqBQVyDCcIGKgWn-nY8qobJvoqkWu12kYjB6xsqJFS2l8Yw"},
    {"kty": "EC", "kid": "ec", "crv": "P-256",
     "x": "f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",
     "y": "x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"}]})");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
  (void)VerifyToken(text, keySet(), now);
  (void)decodeTokenAnswer(text);
  if (auto cached = responseFromJson(text)) {
    const std::string written = responseToJson(*cached);
    auto back = responseFromJson(written);
    if (!back || responseToJson(*back) != written) __builtin_trap();
  }
  return 0;
}
