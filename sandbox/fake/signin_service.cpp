/*
 * Runs an HTTPS sign-in server on loopback that answers the auth, token and certs endpoints of one
 * realm. The auth endpoint builds a Grant and either puts tokens into the redirect at once or
 * stores the grant under a short-lived code; the token endpoint trades such a code, a refresh
 * token or a service account's credentials for signed JWTs. Handlers share keys, codes, refresh
 * tokens and added accounts under one mutex. The issuer in the tokens contains the port, so it is
 * meaningful only after start.
 */
#include "fake/signin_service.hpp"

#include <httplib.h>
#include <openssl/sha.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "fake/http_serving.hpp"
#include "fake/jws.hpp"
#include "fake/signin_keys.hpp"
#include "support/files.hpp"

namespace ferroxsandbox {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

// Group 1 captures the realm, which the handlers compare with the configured one; start appends
// the endpoint's name.
constexpr char kRealmPath[] = R"(/auth/realms/([^/]+)/protocol/openid-connect/)";
constexpr std::chrono::seconds kCodeLifetime{60};

// The operator the sign-in page signs in without asking.
const json kOperator = {{"sub", "5b0c9f4e-6d0a-4f55-9b51-0c3f3f3e9a11"},
                        {"preferred_username", "sandbox.operator"},
                        {"email", "sandbox.operator@morna.example"},
                        {"name", "Sandbox Operator"}};

// What a code or refresh token stands for.
struct Grant {
  std::string clientId;
  // Kept because the code exchange must repeat the same address.
  std::string redirectUri;
  // The hash of the client's secret verifier; stays empty for grants that never become a code.
  std::string codeChallenge;
  std::string nonce;
  std::string state;  // echoed to the callback, as the request sent it
  std::string scope;
  // Carried over on refresh, so all tokens of one sign-in share it.
  std::string sessionState;
  // The claims about the user or account that each token starts from.
  json subject;
  // Matters only for grants stored as a code or refresh token; otherwise it stays at the epoch.
  Clock::time_point expires;
};

// JWT times are seconds since the epoch; fractions are dropped.
long long seconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Splits at whitespace. As a set, order and repeats don't count: "id_token token" equals "token
// id_token".
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// The whole address must match, with an explicit port and exactly the path /callback, since codes
// and tokens are sent there. The pattern is static so that it is compiled only once.
bool allowedRedirect(const std::string& uri) {
  static const std::regex pattern(R"(^http://(localhost|127\.0\.0\.1):[0-9]{1,5}/callback$)");
  return std::regex_match(uri, pattern);
}

// The PKCE "S256" transform: the 32 digest bytes become 43 characters, the length handleAuth
// demands of a challenge.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string escape(const std::string& s) { return httplib::detail::encode_query_param(s); }

// Token answers must not linger in a cache, hence no-store.
void answerJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& error,
                 const std::string& description) {
  answerJson(res, status, {{"error", error}, {"error_description", description}});
}

void redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_content("<html><body>Redirecting...</body></html>", "text/html");
}

// Query or form parameters, each split at its first "=" (a value may end in
// "=" fill characters, which a naive split would lose), the first value of a
// repeated name winning.
class Params {
 public:
  explicit Params(std::string_view text) {
    while (!text.empty()) {
      auto amp = text.find('&');
      std::string_view pair = text.substr(0, amp);
      text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
      auto eq = pair.find('=');
      // Decoding comes after splitting, so an encoded "&" or "=" stays part of its value; `true`
      // also turns "+" into a space. A name without "=" gets an empty value.
      std::string key = httplib::detail::decode_url(std::string(pair.substr(0, eq)), true);
      std::string value = eq == std::string_view::npos
                              ? ""
                              : httplib::detail::decode_url(std::string(pair.substr(eq + 1)), true);
      values_.emplace(std::move(key), std::move(value));
    }
  }
  // Takes the raw request target, because the constructor does the decoding itself.
  static Params ofQuery(const httplib::Request& req) {
    auto q = req.target.find('?');
    return Params(q == std::string::npos ? std::string_view()
                                         : std::string_view(req.target).substr(q + 1));
  }
  // A missing name reads as "", so callers can't tell it from an empty value.
  std::string operator[](const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// Basic credentials of a request, if it has them.
std::optional<ServiceAccount> basicCredentials(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  if (header.rfind("Basic ", 0) != 0) return std::nullopt;
  std::string b64 = header.substr(6);
  // HTTP Basic uses the standard base64 alphabet, while the decoder takes the URL-safe one.
  for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
  auto decoded = fromBase64Url(b64);
  if (!decoded) return std::nullopt;
  // Only the first colon separates: "u:p:q" is user "u" with password "p:q".
  auto colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return ServiceAccount{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace

struct SigninService::Impl {
  Options options;
  ServiceAccount account;
  std::vector<ServiceAccount> moreAccounts;
  // Guards keys, codes, refreshTokens and moreAccounts. It is not recursive, so keySet, sign and
  // newRefreshToken, which lock it themselves, must not be called while it is held.
  mutable std::mutex mu;
  // Older keys stay in the list and stay published, so tokens they signed still verify.
  std::vector<SigningKey> keys;  // the last one signs
  std::map<std::string, Grant> codes;
  std::map<std::string, Grant> refreshTokens;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  // Written by start before the serving thread exists, then only read, so it needs no lock.
  int port = 0;
  // Counted by the logger without taking `mu`, hence atomic.
  std::atomic<int> requests{0};

  std::string address() const { return "https://127.0.0.1:" + std::to_string(port); }
  std::string issuer() const { return address() + "/auth/realms/" + options.realm; }

  json keySet() const {
    std::lock_guard lock(mu);
    json keysJson = json::array();
    for (const auto& k : keys) keysJson.push_back(k.publicJwk());
    return {{"keys", keysJson}};
  }

  // Holds the lock while signing, because rotateSigningKey may reallocate the vector and leave the
  // reference from back() dangling.
  std::string sign(const json& claims) const {
    std::lock_guard lock(mu);
    return keys.back().sign(claims);
  }

  // Claims shared by both token kinds; those set here win over equally named ones in the subject.
  // `typ` is what later tells an access token from an ID token. With a lifetime of 300 s, "exp" is
  // "iat" plus 300.
  json baseClaims(const Grant& g, std::chrono::seconds lifetime, const char* typ) const {
    auto now = Clock::now();
    json c = g.subject;
    c.update({{"iss", issuer()},
              {"iat", seconds(now)},
              {"exp", seconds(now + lifetime)},
              {"jti", randomToken(16)},
              {"typ", typ},
              {"azp", g.clientId},
              {"session_state", g.sessionState},
              {"sid", g.sessionState}});
    return c;
  }

  std::string accessToken(const Grant& g) const {
    json c = baseClaims(g, options.accessTokenLifetime, "Bearer");
    c["aud"] = "account";
    c["scope"] = g.scope;
    return sign(c);
  }

  // An ID token issued with `accessToken` carries its hash (at_hash).
  std::string idToken(const Grant& g, const std::string& accessToken) const {
    json c = baseClaims(g, options.accessTokenLifetime, "ID");
    c["aud"] = g.clientId;
    c["auth_time"] = c["iat"];
    if (!g.nonce.empty()) c["nonce"] = g.nonce;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(accessToken.data()), accessToken.size(), digest);
    // OpenID Connect defines at_hash as the left half of the access token's digest: 16 of the 32
    // bytes, 22 characters once encoded.
    c["at_hash"] =
        base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest / 2));
    // Applied last, so that an override can replace or remove any claim set above, at_hash
    // included.
    for (const auto& [key, value] : options.idTokenClaims.items()) {
      if (value.is_null())
        c.erase(key);
      else
        c[key] = value;
    }
    return sign(c);
  }

  // Takes a copy because it sets a new expiry; the full lifetime starts again with each token
  // issued.
  std::string newRefreshToken(Grant g) {
    g.expires = Clock::now() + options.refreshTokenLifetime;
    std::string token = randomToken(32);
    std::lock_guard lock(mu);
    refreshTokens[token] = std::move(g);
    return token;
  }

  // The answer of the token endpoint for an operator's session.
  json sessionTokens(const Grant& g) {
    // The access token comes first because the ID token carries its hash. Both signing and storing
    // lock `mu`, so callers must have released it.
    std::string access = accessToken(g);
    return {{"access_token", access},
            {"expires_in", options.accessTokenLifetime.count()},
            {"refresh_expires_in", options.refreshTokenLifetime.count()},
            {"refresh_token", newRefreshToken(g)},
            {"token_type", "Bearer"},
            {"id_token", idToken(g, access)},
            {"not-before-policy", 0},
            {"session_state", g.sessionState},
            {"scope", g.scope}};
  }

  void handleAuth(const httplib::Request& req, httplib::Response& res);
  void handleToken(const httplib::Request& req, httplib::Response& res);
  void codeGrant(const httplib::Request& req, httplib::Response& res);
  void refreshGrant(const httplib::Request& req, httplib::Response& res);
  void clientCredentialsGrant(const httplib::Request& req, httplib::Response& res);
};

// Until the client and callback address are accepted, errors are shown as plain pages, because
// redirecting to an unchecked address would send the browser anywhere. Later errors go back to the
// callback. There is no login step: the grant is made for the fixed operator.
void SigninService::Impl::handleAuth(const httplib::Request& req, httplib::Response& res) {
  if (req.matches[1] != options.realm) {
    res.status = 404;
    res.set_content("Realm does not exist", "text/plain");
    return;
  }
  Params q = Params::ofQuery(req);
  std::string clientId = q["client_id"];
  std::string redirectUri = q["redirect_uri"];
  if (clientId != kInteractiveClient) {
    res.status = 400;
    res.set_content("Client not found.", "text/plain");
    return;
  }
  if (!allowedRedirect(redirectUri)) {
    res.status = 400;
    res.set_content("Invalid parameter: redirect_uri", "text/plain");
    return;
  }
  auto types = words(q["response_type"]);
  bool implicit = types == std::set<std::string>{"token", "id_token"};
  bool code = types == std::set<std::string>{"code"};
  // The code flow answers in the query, which reaches the callback's server. Everything else uses
  // the fragment, which browsers keep to themselves.
  std::string sep = code ? "?" : "#";
  // Every answer to the callback echoes the request's state.
  std::string state = q["state"].empty() ? "" : "&state=" + escape(q["state"]);
  auto failWith = [&](const std::string& error, const std::string& description) {
    redirect(res, redirectUri + sep + "error=" + error +
                      "&error_description=" + escape(description) + state);
  };
  if (!implicit && !code)
    return failWith("unsupported_response_type",
                    "Client is not allowed to initiate browser login with given response_type.");
  std::string scope = q["scope"];
  if (!words(scope).contains("openid"))
    return failWith("invalid_scope", "Invalid scopes: " + scope);
  // Filled by position, so it must follow the field order of Grant. The empty text is the
  // challenge, set below for the code flow; the last {} is the expiry.
  Grant g{clientId, redirectUri, "", q["nonce"], q["state"], scope, randomToken(16), kOperator, {}};
  if (implicit) {
    // OpenID Connect requires a nonce in the implicit flow; in the code flow it is optional and
    // copied into the ID token when given.
    if (g.nonce.empty()) return failWith("invalid_request", "Missing parameter: nonce");
    std::string access = accessToken(g);
    redirect(res, redirectUri + "#access_token=" + access + "&token_type=Bearer&id_token=" +
                      idToken(g, access) + "&session_state=" + g.sessionState +
                      "&expires_in=" + std::to_string(options.accessTokenLifetime.count()) + state);
    return;
  }
  if (q["code_challenge_method"] != "S256")
    return failWith("invalid_request", "Missing parameter: code_challenge_method");
  g.codeChallenge = q["code_challenge"];
  // An unpadded base64url SHA-256 has 43 characters, so a challenge of another length could never
  // match at the exchange.
  if (g.codeChallenge.size() != 43)
    return failWith("invalid_request", "Invalid parameter: code_challenge");
  g.expires = Clock::now() + kCodeLifetime;
  std::string codeValue = randomToken(32);
  {
    // Stored before the redirect is sent, since the client may exchange the code as soon as it
    // gets it.
    std::lock_guard lock(mu);
    codes[codeValue] = g;
  }
  redirect(res, redirectUri + "?code=" + codeValue + "&session_state=" + g.sessionState + state);
}

// Checks the realm and picks the handler by grant_type; each handler parses the body again for its
// own fields.
void SigninService::Impl::handleToken(const httplib::Request& req, httplib::Response& res) {
  Params form(req.body);
  if (req.matches[1] != options.realm)
    return answerError(res, 404, "not_found", "Realm does not exist");
  std::string grantType = form["grant_type"];
  if (grantType == "authorization_code") return codeGrant(req, res);
  if (grantType == "refresh_token") return refreshGrant(req, res);
  if (grantType == "client_credentials") return clientCredentialsGrant(req, res);
  answerError(res, 400, "unsupported_grant_type", "Unsupported grant_type");
}

// Trades a code for a session's tokens. The code is removed before the other checks, so a wrong
// client, address or verifier uses it up too and the client has to sign in again.
void SigninService::Impl::codeGrant(const httplib::Request& req, httplib::Response& res) {
  Params form(req.body);
  Grant g;
  {
    std::lock_guard lock(mu);
    auto it = codes.find(form["code"]);
    // Looked up and erased under one lock, so two simultaneous requests can't both redeem the same
    // code.
    if (it == codes.end() || it->second.expires < Clock::now())
      return answerError(res, 400, "invalid_grant", "Code not valid");
    g = it->second;
    codes.erase(it);  // a code is good for one exchange only
  }
  if (form["client_id"] != g.clientId) return answerError(res, 400, "invalid_grant", "Auth error");
  if (form["redirect_uri"] != g.redirectUri)
    return answerError(res, 400, "invalid_grant", "Incorrect redirect_uri");
  // Hashes the verifier and compares it with the stored challenge: only the party that began the
  // sign-in knows the verifier.
  if (s256(form["code_verifier"]) != g.codeChallenge)
    return answerError(res, 400, "invalid_grant", "PKCE verification failed: Code mismatch");
  answerJson(res, 200, sessionTokens(g));
}

// Unlike a code, a refresh token is left in the map and works until it expires. Every use hands
// out a further one with its own full lifetime.
void SigninService::Impl::refreshGrant(const httplib::Request& req, httplib::Response& res) {
  Params form(req.body);
  Grant g;
  {
    std::lock_guard lock(mu);
    auto it = refreshTokens.find(form["refresh_token"]);
    if (it == refreshTokens.end() || it->second.expires < Clock::now())
      return answerError(res, 400, "invalid_grant", "Token is not active");
    // A copy, because the entry may be touched only under the lock, and sessionTokens needs that
    // lock itself.
    g = it->second;
  }
  if (form["client_id"] != g.clientId)
    return answerError(res, 400, "invalid_grant",
                       "Invalid refresh token. Token client and authorized client don't match");
  answerJson(res, 200, sessionTokens(g));
}

void SigninService::Impl::clientCredentialsGrant(const httplib::Request& req,
                                                 httplib::Response& res) {
  Params form(req.body);
  auto creds = basicCredentials(req);
  auto matches = [&](const ServiceAccount& a) {
    // False for every account when the request had no usable credentials, which is why `creds` can
    // be dereferenced after the check of `known`.
    return creds && creds->username == a.username && creds->password == a.password;
  };
  // The seeded account is fixed at construction and needs no lock, whereas accounts can be added
  // while the server runs.
  bool known = matches(account);
  {
    std::lock_guard lock(mu);
    for (const auto& a : moreAccounts) known = known || matches(a);
  }
  if (!known)
    return answerError(res, 401, "unauthorized_client",
                       "Invalid client or Invalid client credentials");
  std::string scope = form["scope"];
  // The account's user name doubles as the client id. All service accounts share one "sub";
  // preferred_username and clientId tell them apart.
  Grant g{creds->username,
          "",
          "",
          "",
          "",
          scope.empty() ? "profile email" : scope,
          randomToken(16),
          {{"sub", "0e1d7a52-3c1b-4d8e-a6f0-2d6c1b9a7e44"},
           {"preferred_username", "service-account-" + creds->username},
           {"clientId", creds->username}},
          {}};
  std::string access = accessToken(g);
  // No refresh token is issued here, hence refresh_expires_in 0: the client asks again with its
  // credentials.
  json answer = {{"access_token", access},  {"expires_in", options.accessTokenLifetime.count()},
                 {"refresh_expires_in", 0}, {"token_type", "Bearer"},
                 {"not-before-policy", 0},  {"scope", g.scope}};
  // An ID token comes only on request: "openid email" gets one, an empty scope does not.
  if (words(scope).contains("openid")) answer["id_token"] = idToken(g, access);
  answerJson(res, 200, answer);
}

SigninService::SigninService() : SigninService(Options{}) {}

// The password and first key are made here, so serviceAccount can be read before start. The 24
// random bytes give a password of 32 characters.
SigninService::SigninService(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->account = {"ferroxctl-sandbox", randomToken(24)};
  impl_->keys.push_back(SigningKey::generateRsa(randomToken(12)));
}

// Stops first because the handlers hold a reference to Impl, and destroying a thread that is still
// joinable would end the program.
SigninService::~SigninService() { stop(); }

// Binds and records the port before serving begins, so that no request sees an issuer with port 0.
// After a failure the server object remains until stop or the destructor clears it.
ferroxctl::Result<json> SigninService::start(const SandboxContext& ctx) {
  auto& d = *impl_;
  d.server = newHttpsServer(ctx.serverCertFile, ctx.serverKeyFile);
  if (!d.server->is_valid()) return ferroxctl::fail("cannot load {}", ctx.serverCertFile);
  std::string base = kRealmPath;
  d.server->Get(base + "auth", [&d](const auto& req, auto& res) { d.handleAuth(req, res); });
  d.server->Post(base + "token", [&d](const auto& req, auto& res) { d.handleToken(req, res); });
  d.server->Get(base + "certs", [&d](const httplib::Request& req, httplib::Response& res) {
    if (req.matches[1] != d.options.realm)
      return answerError(res, 404, "not_found", "Realm does not exist");
    answerJson(res, 200, d.keySet());
  });
  d.server->set_logger([&d](const httplib::Request& req, const httplib::Response& res) {
    ++d.requests;
    std::cerr << "signin: " << req.method << " " << req.path << " " << res.status << "\n";
  });
  // A fixed port fails if it can't be bound; otherwise the system picks a free one and its number
  // is kept for the address.
  if (d.options.port > 0) {
    if (!d.server->bind_to_port("127.0.0.1", d.options.port))
      return ferroxctl::fail("cannot listen on 127.0.0.1:{}", d.options.port);
    d.port = d.options.port;
  } else {
    d.port = d.server->bind_to_any_port("127.0.0.1");
    if (d.port <= 0) return ferroxctl::fail("cannot listen on 127.0.0.1");
  }
  d.thread = serveInBackground(*d.server);
  if (d.options.writeStateFiles) {
    std::string dir = ctx.stateDir + "/signin";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    json account = {{"username", d.account.username}, {"password", d.account.password}};
    // Mode 0600 because the file holds the password in the clear. The server is already running
    // here, so after an error return it still has to be stopped.
    if (auto w = ferroxctl::writeFileAtomically(dir + "/service-account.json",
                                                account.dump(2) + "\n", 0600);
        !w)
      return std::unexpected(w.error());
  }
  return json{{"keycloakDomain", d.address()}};
}

// Does nothing when never started or already stopped, so calling it before the destructor is fine.
// The thread is joined before the server is destroyed, because it is still using it.
void SigninService::stop() {
  if (!impl_->server) return;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

// ID tokens are signed with the same keys, so the check of "typ" is what turns them away. The
// issuer includes port and realm, which ties a token to this instance.
bool SigninService::verifyAccessToken(std::string_view token) const {
  auto claims = verifiedClaims(token, impl_->keySet(), Clock::now());
  return claims && claims->value("typ", "") == "Bearer" &&
         claims->value("iss", "") == impl_->issuer();
}

std::string SigninService::address() const { return impl_->address(); }
const std::string& SigninService::realm() const { return impl_->options.realm; }
const ServiceAccount& SigninService::serviceAccount() const { return impl_->account; }
int SigninService::requestCount() const { return impl_->requests.load(); }

void SigninService::addServiceAccount(ServiceAccount account) {
  std::lock_guard lock(impl_->mu);
  impl_->moreAccounts.push_back(std::move(account));
}

// The key is generated before locking, because RSA generation is slow and requests would wait for
// it. Appending makes it the signing key at once.
void SigninService::rotateSigningKey() {
  auto key = SigningKey::generateRsa(randomToken(12));
  std::lock_guard lock(impl_->mu);
  impl_->keys.push_back(std::move(key));
}

}  // namespace ferroxsandbox
