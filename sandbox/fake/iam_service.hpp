#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fake/call_delay.hpp"
#include "fake/request_log.hpp"
#include "fake/service.hpp"

namespace httplib {
class Server;
}

namespace ferroxsandbox {

/// The institution's IAM web service: HTTPS on loopback with the sandbox
/// certificate, paths below "/iam-ws-legacy/", JSON bodies, HTTP Basic
/// authentication against one seeded account (anything else gets 401 with a
/// body). Groups, mailing lists, accounts, personas, services and mailboxes
/// live in the sandbox directory itself: every change is written there at
/// once, so the next directory read shows it.
///
/// - Groups are the entries of the custom-groups container; their members
///   are accounts. "add_forgiving" skips unknown accounts and members
///   already in; "del" skips names that are not members.
/// - Mailing lists are the groups of the lists container; a member change
///   answers 202 with an audit trail whose "acknowledged" text names exactly
///   the accounts and contacts it changed (comma-separated); the others are
///   named in "failed" or, when unknown, "undetectable".
/// - A persona is a new account entry below the people container, named by
///   the persona's "username" and copying the person's names.
/// - Services are kept as "kelService" values ("<name>:ENABLED" or
///   ":DISABLED"); an account with a "mail" and no Mailbox value has the
///   Mailbox service. Granting the Mailbox service (or creating the mailbox)
///   writes the mailbox attributes; a disabled one answers every mailbox
///   call with 409 and "Service 'Mailbox' is not enabled (state = DISABLED)".
/// - "isHidden" is answered as "TRUE"/"FALSE"; quotas "200MB", "1GB",
///   "10GB" and "5GB" (the default) are the only ones it can write.
///
/// Control paths for tests outside the tool's base path (same account):
/// GET/DELETE "/_sandbox/calls" reads/resets the call counters, PUT
/// "/_sandbox/scripts/<operation>" with {"status", "body", "contentType",
/// "delayMs", "times"} scripts answers, DELETE "/_sandbox/scripts" clears.
/// Every request of the tool's paths is kept, secrets masked (`requests()`,
/// and STATE/requests/iam.jsonl where the service writes its state files).
class IamService : public FakeService {
 public:
  /// A scripted answer for one operation (named as the tool's client names
  /// it: "Read2", "Create1", "ModifyPutMembers1" …).
  struct Script {
    /// When set, answer this status with `body` and change nothing.
    std::optional<int> status;
    std::string body;
    std::string contentType = "text/plain";
    /// Wait this long before answering; with `trickleBody`, send the body
    /// in pieces spread over it instead (a slow but moving answer).
    std::chrono::milliseconds delay{0};
    bool trickleBody = false;
    /// How many requests it applies to; 0: until cleared.
    int times = 0;
  };

  struct Options {
    /// The slapd-instance's instance.json; empty: STATE/ldap/instance.json.
    std::string directoryInstance;
    /// Write STATE/iam/account.json and STATE/requests/iam.jsonl (the
    /// shared sandbox does, private instances of tests need not).
    bool writeStateFiles = true;
  };

  IamService();
  explicit IamService(Options options);
  ~IamService() override;

  std::string name() const override { return "iam"; }
  /// Settings: iamOrigin.
  ferroxctl::Result<nlohmann::json> start(const SandboxContext& ctx) override;
  void stop() override;
  /// The pause before every answer, on top of any script (none by default).
  CallDelay& callDelay();

  /// The seeded account that requests must authenticate as.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  /// "https://127.0.0.1:<port>".
  std::string origin() const;

  void script(const std::string& operation, Script s);
  /// Called with the operation of each request of the tool's paths before it
  /// is served (on a server thread); when it returns true the request changes
  /// nothing and is answered 503. For a test that kills the tool at a step.
  using RequestHook = std::function<bool(const std::string& operation)>;
  void setRequestHook(RequestHook hook);
  void clearScripts();
  /// Requests served per operation since start (or the last reset),
  /// including refused ones.
  std::map<std::string, int> calls() const;
  void resetCalls();
  /// The requests of the tool's paths since start, oldest first.
  std::vector<LoggedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string username_ = "iam-ferroxctl";
  std::string password_;
};

/// The seeded IAM account of the sandbox in `stateDir`
/// (STATE/iam/account.json, {"username", "password"}, owner-only).
struct IamAccount {
  std::string username;
  std::string password;
};
ferroxctl::Result<IamAccount> seededIamAccount(const std::string& stateDir);

}  // namespace ferroxsandbox
