/*
 * Obtains tokens for a client, trying the cheapest source first: a valid cached response, then a
 * refresh of an outdated one, then a sign-in in the browser. For the last, BrowserSignIn starts
 * the callback server, opens the provider's address and waits for one event. Flow 0 gets the
 * tokens themselves through the browser, while Flow 1 gets a code and exchanges it at the token
 * endpoint. Either way the tokens are checked against the key set, the issuer, the client name and
 * the nonce before they are cached and returned.
 */
#include "client-auth/client.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <ostream>

#include "client-auth/callback_server.hpp"
#include "client-auth/http.hpp"
#include "client-auth/jwt.hpp"
#include "client-auth/oidc.hpp"
#include "client-auth/token_cache.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"
#include "support/text.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

Result<std::string> randomBytes(size_t n) {
  std::string bytes(n, '\0');
  // RAND_bytes() reports success with exactly 1, so both 0 and -1 count as failure. The bytes may
  // contain zeros and are encoded before use as text.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
    return fail("no random bytes available");
  return bytes;
}

// The hash covers the encoded verifier text, not the random bytes behind it, because that text is
// what the token endpoint later receives and hashes for comparison.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest),
                         false);
}

// Nothing is escaped here, so names and values must come in query form already: the '+' in
// "token+id_token" and between scopes has to arrive as a blank. The address must not have a query
// yet, as the first pair is always joined with '?'.
std::string withQuery(std::string address,
                      const std::vector<std::pair<std::string, std::string>>& params) {
  if (params.empty()) return address;
  char sep = '?';
  for (const auto& [k, v] : params) {
    address += sep + k + "=" + v;
    sep = '&';
  }
  return address;
}

// One browser sign-in, from the callback server's start to its result.
class BrowserSignIn {
 public:
  // Keeps references to its arguments, so the client, the prepared data and the key set must
  // outlive this object.
  BrowserSignIn(Client& client, const Prepared& prepared, const json& keySet)
      : client_(client),
        prepared_(prepared),
        keySet_(keySet),
        clock_(client.io.clock),
        console_(client.io.console),
        opener_(client.io.opener) {}

  Result<Response> run() {
    auto nonceBytes = randomBytes(32);
    if (!nonceBytes) return std::unexpected(nonceBytes.error());
    nonce_ = base64UrlEncode(*nonceBytes, true);
    // The state ties the answer that reaches the callback to this sign-in, so
    // no other page can hand the program a result or abort it.
    auto stateBytes = randomBytes(32);
    if (!stateBytes) return std::unexpected(stateBytes.error());
    state_ = base64UrlEncode(*stateBytes, false);
    // The order of the steps matters. The server needs the state when it starts, the sign-in
    // address needs the port the server got, and the browser must not be opened before something
    // listens there.
    auto server = CallbackServer::Start(client_.Ports, client_.Flow == 1, state_);
    if (!server) return std::unexpected(server.error());
    server_ = std::move(*server);
    auto address = signInAddress();
    if (!address) return std::unexpected(address.error());
    // An early return is enough to clean up: destroying this object destroys `server_`, which
    // stops and joins its thread.
    if (auto opened = opener_.open(*address); !opened)
      return fail("failed to open authentication URL:\n{}", opened.error().message);
    if (!client_.DisableDialog)
      console_.out() << *address << "\nGo to your browser for authentication.\n";
    return awaitResult();
  }

 private:
  Result<std::string> signInAddress() {
    std::string redirect = server_->redirectUri();
    std::string scope = join(prepared_.scopes, "+");
    std::vector<std::pair<std::string, std::string>> params;
    if (client_.Flow == 0) {
      params = {
          {"response_type", "token+id_token"}, {"client_id", client_.Name}, {"scope", scope},
          {"redirect_uri", redirect},          {"nonce", nonce_},           {"state", state_}};
    } else if (client_.Flow == 1) {
      console_.out() << redirect << "\n";
      auto verifierBytes = randomBytes(32);
      if (!verifierBytes) return std::unexpected(verifierBytes.error());
      // The verifier stays in this process until exchangeCode() sends it; the browser sees just
      // its hash. Someone who picks up the code on its way cannot redeem it without the verifier.
      verifier_ = base64UrlEncode(*verifierBytes, false);
      params = {{"response_type", "code"},
                {"code_challenge_method", "S256"},
                {"code_challenge", s256(verifier_)},
                {"client_id", client_.Name},
                {"scope", scope},
                {"redirect_uri", redirect},
                {"nonce", nonce_},
                {"state", state_}};
    }
    return withQuery(prepared_.endpoints.auth, params);
  }

  // The nonce ties the ID token to this sign-in: it went out in the address and has to come back
  // inside the signed claims.
  IdTokenChecks idTokenChecks() const { return {prepared_.issuer, client_.Name, nonce_}; }

  Result<Response> awaitResult() {
    auto event = server_->wait(client_.authorizationTimeout);
    // stop() also waits for the server thread; it cannot fail on its own, so
    // "error shuting down http server" has no cause here.
    auto threadError = server_->stop();
    switch (event.kind) {
      case CallbackServer::Event::Timeout:
        // A server that failed earlier would normally have woken wait() with a Failure event, so
        // an error found here came up around the end of the wait.
        if (threadError)
          return fail("error while shutting down http server after timeout:\n{}",
                      threadError->message);
        return fail("timeout while authorizing");
      case CallbackServer::Event::Failure:
        return std::unexpected(Error(event.error.message));
      case CallbackServer::Event::Implicit: {
        auto result = processImplicit(event.result);
        if (!result) return result;
        // The result is cached before a thread error is reported, so a later Authenticate() can
        // find these tokens even though this call fails.
        storeCache(prepared_.cacheKey, *result);
        if (threadError) return std::unexpected(*threadError);
        return result;
      }
      case CallbackServer::Event::Code:
        return exchangeCode(event.code, threadError);
    }
    // Each event kind returns from the switch above; this satisfies the compiler and covers a
    // value outside the enumeration.
    return fail("timeout while authorizing");
  }

  Result<Response> processImplicit(const ImplicitResult& r) {
    if (!r.error_description.empty())
      return fail("keycloak returned with an error:\n{}", shownText(r.error_description));
    // One reading of the clock serves both the token check and the expiry time.
    auto now = clock_.now();
    // The signature comes first: the claims used in the checks below mean nothing until the token
    // is known to be signed by a key of the set.
    auto claims = VerifyToken(r.id_token, keySet_, now);
    if (!claims) return std::unexpected(claims.error());
    if (auto c = checkIdToken(*claims, idTokenChecks()); !c) return std::unexpected(c.error());
    // The access token came through the browser: only the signed hash ties it
    // to this sign-in.
    if (auto h = checkAccessTokenHash(*claims, r.id_token, r.access_token, true); !h)
      return std::unexpected(h.error());
    long long expiresIn = 0;
    auto [end, ec] =
        std::from_chars(r.expires_in.data(), r.expires_in.data() + r.expires_in.size(), expiresIn);
    // from_chars() stops at the first character that does not fit and still reports success, so
    // the end is compared too: "300" is taken, while "300s" stops after three characters and is
    // refused. A number too large for long long is refused through `ec`.
    if (ec != std::errc() || end != r.expires_in.data() + r.expires_in.size() ||
        r.expires_in.empty())
      return fail("error parsing expires_in of keycloak response: parsing \"{}\": invalid syntax",
                  r.expires_in);
    Response out;
    out.AccessToken = r.access_token;
    out.TokenExpirationTime = boundedExpiry(now, expiresIn, *claims, r.access_token);
    out.IDToken = r.id_token;
    out.Claims = std::move(*claims);
    out.Scopes = prepared_.scopes;
    return out;
  }

  Result<Response> exchangeCode(const std::string& code, const std::optional<Error>& threadError) {
    HttpRequest request{"POST",
                        prepared_.endpoints.token,
                        "application/x-www-form-urlencoded",
                        formEncode({{"grant_type", "authorization_code"},
                                    {"code_verifier", verifier_},
                                    {"code", code},
                                    {"client_id", client_.Name},
                                    {"redirect_uri", server_->redirectUri()},
                                    {"response_type", "id_token"}}),
                        false,
                        "",
                        "",
                        prepared_.plainHttp};
    request.calls = prepared_.calls;
    request.operation = "token";
    auto reply = sendHttp(request);
    if (!reply) return wrap(reply.error(), "token request failed: {}");
    auto answer = decodeTokenAnswer(reply->body);
    if (!answer) return wrap(answer.error(), "decoding token endpoint response failed: {}");
    // Unlike in the implicit flow, a thread error is returned before the tokens are processed, so
    // nothing is cached in that case.
    if (threadError) return std::unexpected(*threadError);
    auto result =
        processTokenAnswer(*answer, keySet_, idTokenChecks(), prepared_.scopes, clock_.now());
    if (!result) return result;
    storeCache(prepared_.cacheKey, *result);
    return result;
  }

  Client& client_;
  const Prepared& prepared_;
  const json& keySet_;
  Clock& clock_;
  Console& console_;
  Opener& opener_;
  std::unique_ptr<CallbackServer> server_;
  // Both values go out in the sign-in address and come back by different ways: the nonce inside
  // the signed ID token, the state beside the result, where the callback server checks it.
  std::string nonce_;
  std::string state_;
  // Set in the code flow alone; it has to survive from building the address to the token request.
  std::string verifier_;
};

}  // namespace

Result<Response> Client::Authenticate(std::vector<std::string> scopes) {
  auto prepared = prepareSignIn(KeycloakDomain, Realm, Name, std::move(scopes), Insecure);
  if (!prepared) return std::unexpected(prepared.error());
  prepared->calls = io.calls;
  Clock& c = io.clock;
  // There are three outcomes: no entry leads straight to the browser, a valid one is returned
  // without any sign-in, and one that is no longer valid is still useful for a refresh.
  auto cached = readCache(prepared->cacheKey, c.now());
  if (cached && cached->valid) return std::move(cached->response);
  if (cached) {
    // A failed refresh is no reason to stop: the browser sign-in follows.
    if (auto refreshed =
            refreshResponse(cached->response, KeycloakDomain, Realm, Name, Name, c, *io.calls))
      return refreshed;
  }
  // The key set is fetched here rather than at the top, so a valid cache entry or a successful
  // refresh returns without this request.
  auto keySet = fetchKeySet(*prepared);
  if (!keySet) return std::unexpected(keySet.error());
  // The temporary lives until run() has returned, and the locals it refers to live longer still,
  // so its references hold throughout.
  return BrowserSignIn(*this, *prepared, *keySet).run();
}

Client BuiltInClient(SignInIo io) {
  Client c(io);
  c.Flow = 0;
  c.Name = "rud-apps-ferroxctl";
  // The callback server tries these in order, so it listens on 58632 unless that port cannot be
  // used, then on 31007, and so on.
  c.Ports = {58632, 31007, 29101, 26682, 14264, 50197, 19130, 42768, 20230, 52254};
  return c;
}

// Leaves this response as it is and returns the refreshed one as a new value.
Result<Response> Response::Refresh(const std::string& keycloakDomain, const std::string& realm,
                                   const std::string& name, const std::string& clientID,
                                   Clock& clock) const {
  return refreshResponse(*this, keycloakDomain, realm, name, clientID, clock);
}

}  // namespace ferroxctl::clientauth
