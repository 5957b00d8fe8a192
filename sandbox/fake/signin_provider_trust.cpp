/*
 * Checks access tokens against a key set fetched over HTTPS from an OpenID provider. Each check
 * first lets refresh bring the cached set up to date under the mutex, then verifies signature,
 * issuer and audience on copies outside it. The provider's address comes from a file that is tried
 * again until it yields both values, and is then kept for the life of the object.
 */
#include "fake/signin_provider_trust.hpp"

#include <httplib.h>

#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fake/jws.hpp"
#include "support/files.hpp"

namespace ferroxsandbox {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Counted from the last attempt, successful or not, so a burst of tokens with unknown keys causes
// one request a second at most.
constexpr std::chrono::seconds kRefetchInterval{1};
// A retired key stops being trusted at the latest this long after.
constexpr std::chrono::seconds kMaxAge{10};

// Entries that are not objects are skipped; a key without "kid" counts as having an empty one.
bool holdsKey(const json& keySet, const std::string& kid) {
  for (const auto& k : keySet.value("keys", json::array()))
    if (k.is_object() && k.value("kid", "") == kid) return true;
  return false;
}

}  // namespace

struct ProviderTrust::Impl {
  std::string providerFile;
  std::string caFile;
  Now now;
  // Guards the mutable members below, which the const refresh fills.
  mutable std::mutex mu;
  mutable std::string issuer;
  mutable std::string keycloakDomain;
  mutable json keySet = json::object();
  mutable std::optional<Clock::time_point> fetched;

  // Under `mu`. Reads the provider's address once and fetches its key set
  // when it holds none, is older than the interval, or lacks the token's key.
  void refresh(const std::string& kid) const {
    const Clock::time_point at = now();
    // For an unknown key 0.4 s after a fetch this returns and the held set must do; at 3 s the
    // next test lets it through to a fetch, while a known key waits until 10 s.
    if (fetched && at - *fetched < kRefetchInterval) return;
    if (fetched && at - *fetched < kMaxAge && holdsKey(keySet, kid)) return;
    if (issuer.empty()) {
      auto text = ferroxctl::readFile(providerFile);
      if (!text) return;
      json doc = json::parse(*text, nullptr, false);
      if (!doc.is_object()) return;
      issuer = doc.value("issuer", "");
      keycloakDomain = doc.value("keycloakDomain", "");
      // A non-empty issuer marks the file as read, so a half-filled one must leave it empty to be
      // read again.
      if (issuer.empty() || keycloakDomain.empty()) return issuer.clear();
    }
    // Set before the request so that a failed one also counts against the interval. The short
    // timeouts below matter because other callers wait on `mu` meanwhile.
    fetched = at;
    httplib::Client client(keycloakDomain);
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(std::chrono::seconds(5));
    // Needs an issuer that begins with the domain: for domain D and issuer D/auth/realms/R the
    // path starts with /auth/realms/R.
    std::string path = issuer.substr(keycloakDomain.size()) + "/protocol/openid-connect/certs";
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
      std::cerr << "sandbox: no key set from " << keycloakDomain << path << ": "
                << (res ? std::to_string(res->status) : httplib::to_string(res.error())) << "\n";
      return;
    }
    json keys = json::parse(res->body, nullptr, false);
    if (keys.is_object() && keys.contains("keys")) keySet = std::move(keys);
  }
};

ProviderTrust::ProviderTrust(std::string providerFile, std::string caFile, Now now)
    : impl_(std::make_unique<Impl>()) {
  impl_->providerFile = std::move(providerFile);
  impl_->caFile = std::move(caFile);
  impl_->now = std::move(now);
}

ProviderTrust::~ProviderTrust() = default;

bool ProviderTrust::verifyAccessToken(std::string_view token) const {
  json keys;
  std::string issuer;
  {
    std::lock_guard lock(impl_->mu);
    impl_->refresh(keyIdOf(token));
    keys = impl_->keySet;
    issuer = impl_->issuer;
  }
  // Without this, a token lacking "iss" would compare equal to the issuer not yet known.
  if (issuer.empty()) return false;
  auto claims = verifiedClaims(token, keys, std::chrono::system_clock::now());
  if (!claims || claims->value("iss", "") != issuer) return false;
  // A JWT may carry its audience as one string or as an array; a missing one is null here and
  // fails both tests.
  json aud = claims->value("aud", json());
  if (aud.is_string()) return aud == "account";
  return aud.is_array() && std::find(aud.begin(), aud.end(), "account") != aud.end();
}

}  // namespace ferroxsandbox
