/*
 * Runs a complete sandbox for one test by driving the sandbox/ctl script, then reads back what the
 * services left in its state directory. Both constructors prepare options and pass them to one
 * start step, which fills in the directory details that the LDAP searches need. The other queries
 * reread JSON files or request logs under that directory on each call, so they show the state at
 * that moment. An operator workspace is built on top, from a sandbox that is already running.
 */
#include "testing/private_sandbox.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake/request_log.hpp"

namespace ferroxtest {
namespace {

namespace fs = std::filesystem;

std::string ctl() { return requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/ctl"; }

// Parses without exceptions and checks for a discarded value instead. A missing file reads as "",
// which is not valid JSON either, so absent and malformed files both end in the same error naming
// the file.
nlohmann::json readJson(const std::string& file) {
  auto doc = nlohmann::json::parse(slurp(file), nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error("unreadable " + file);
  return doc;
}

}  // namespace

PrivateSandbox::PrivateSandbox(const std::string& organisation, const std::string& snapshot) {
  ProcessOptions o;
  // An empty organisation adds no variable at all, which leaves the choice to the script's
  // default.
  if (!organisation.empty()) o.env["FERROX_SANDBOX_ORG"] = organisation;
  start(o, snapshot);
}

PrivateSandbox::PrivateSandbox(const std::function<void(const std::string&)>& editSeed) {
  const std::string seed = dir_ / "own-seed";
  fs::copy(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed", seed,
           fs::copy_options::recursive);
  // The edit comes before start(), so the services come up with the changed seed. The copy lies
  // inside the state directory and is removed with it.
  editSeed(seed);
  ProcessOptions o;
  o.env["FERROX_SANDBOX_SEED"] = seed;
  start(o);
}

void PrivateSandbox::start(const ProcessOptions& options, const std::string& snapshot) {
  ProcessOptions o = options;
  // Passed on explicitly because requiredEnv may have taken the path from the build's definitions,
  // in which case the script would not find it in the inherited environment.
  o.env["FERROX_SANDBOX_BIN"] = requiredEnv("FERROX_SANDBOX_BIN");
  std::vector<std::string> argv{ctl(), "start", dir_.path()};
  if (!snapshot.empty()) argv.insert(argv.end(), {"--from", snapshot});
  auto r = runProcess(argv, o);
  if (r.status != 0) throw std::runtime_error("sandbox/ctl start failed: " + r.out + r.err);
  slapd_ = SlapdInfo::fromDirectory(dir_ / "ldap");
}

// The body runs before the members are destroyed, so the state directory still exists while the
// script stops the services; dir_ deletes it afterwards.
PrivateSandbox::~PrivateSandbox() { runProcess({ctl(), "stop", dir_.path()}); }

// Strips the trailing newlines, so "/x/seed\n" becomes "/x/seed" and callers can append "/data" to
// it.
std::string PrivateSandbox::seedDir() const {
  std::string d = slurp(dir_ / "seed-dir");
  while (!d.empty() && d.back() == '\n') d.pop_back();
  return d;
}

namespace {

// Unwrapped LDIF keeps each value on one line, so a test can search the text for a long value. The
// CA variable lets the client verify the sandbox's own certificate. The attributes must follow the
// filter, as ldapsearch takes them by position.
std::string ldapsearch(const std::string& state, const SlapdInfo& ldap, const std::string& bindDn,
                       const std::string& base, const std::string& filter,
                       const std::vector<std::string>& attributes) {
  std::vector<std::string> argv{"/usr/bin/ldapsearch",
                                "-LLL",
                                "-o",
                                "ldif-wrap=no",
                                "-H",
                                "ldaps://127.0.0.1:" + ldap.port,
                                "-x",
                                "-D",
                                bindDn,
                                "-w",
                                ldap.adminPassword,
                                "-b",
                                base,
                                filter};
  argv.insert(argv.end(), attributes.begin(), attributes.end());
  ProcessOptions o;
  o.env["LDAPTLS_CACERT"] = state + "/pki/ca.pem";
  auto r = runProcess(argv, o);
  if (r.status != 0) throw std::runtime_error("ldapsearch failed: " + r.err);
  return r.out;
}

}  // namespace

std::string PrivateSandbox::search(const std::string& filter,
                                   const std::vector<std::string>& attributes) const {
  return ldapsearch(state(), slapd_, slapd_.adAdminDn, slapd_.adSuffix, filter, attributes);
}

// Takes two searches because each suffix has its own administrator DN; both bind with the same
// administrator password.
std::string PrivateSandbox::dump() const {
  auto accounts = readJson(dir_ / "ldap/instance.json");
  return search("(objectClass=*)", {"*"}) +
         ldapsearch(state(), slapd_, accounts.value("accountsAdminDn", ""),
                    accounts.value("accountsSuffix", ""), "(objectClass=*)", {"*"});
}

std::map<std::string, int> PrivateSandbox::peopleCalls() const {
  // Without a calls file the result is an empty map rather than an error.
  if (!fs::exists(dir_ / "people/calls.json")) return {};
  return readJson(dir_ / "people/calls.json").get<std::map<std::string, int>>();
}

std::vector<ferroxsandbox::LoggedRequest> PrivateSandbox::requests(
    const std::string& service) const {
  std::string file = ferroxsandbox::requestLogFile(state(), service);
  if (!fs::exists(file)) return {};
  auto log = ferroxsandbox::readRequestLog(file);
  if (!log) throw std::runtime_error(log.error().message);
  return *log;
}

// Treats `seen` as a cursor into the whole log: with 5 requests logged and `seen` at 3, it returns
// the last 2 and sets `seen` to 5. The min() keeps the start inside the log when `seen` is larger
// than its size.
std::vector<ferroxsandbox::LoggedRequest> PrivateSandbox::requestsSince(const std::string& service,
                                                                        std::size_t& seen) const {
  auto all = requests(service);
  std::vector<ferroxsandbox::LoggedRequest> fresh(all.begin() + std::min(seen, all.size()),
                                                  all.end());
  seen = all.size();
  return fresh;
}

// The status returned is curl's own, not the HTTP one: a 404 still gives 0, with the reply's body
// in `out`. A non-zero status means that curl itself failed, for example to connect.
ProcessResult PrivateSandbox::iamControl(const std::string& method, const std::string& path,
                                         const std::string& body) const {
  auto settings = readJson(dir_ / "settings/50-services.json");
  auto account = readJson(dir_ / "iam/account.json");
  std::vector<std::string> argv{"/usr/bin/curl",
                                "-sS",
                                "--cacert",
                                dir_ / "pki/ca.pem",
                                "-X",
                                method,
                                "-u",
                                account.value("username", "") + ":" + account.value("password", ""),
                                settings.value("iamOrigin", "") + path};
  if (!body.empty()) argv.insert(argv.end(), {"-H", "Content-Type: application/json", "-d", body});
  return runProcess(argv);
}

namespace {

ConfigKeys sandboxCredentials(const PrivateSandbox& sandbox) {
  auto iam = readJson(sandbox.state() + "/iam/account.json");
  auto people = readJson(sandbox.state() + "/signin/service-account.json");
  return {{"adUsername", sandbox.slapd().adUsername},
          {"adPassword", sandbox.slapd().adPassword},
          {"iamUsername", iam.value("username", "")},
          {"iamPassword", iam.value("password", "")},
          {"peopleServiceAccountUsername", people.value("username", "")},
          {"peopleServiceAccountPassword", people.value("password", "")},
          {"ldapBindUser", sandbox.slapd().ldapBindUser},
          {"ldapBindPassword", sandbox.slapd().ldapBindPassword}};
}

}  // namespace

OperatorWorkspace::OperatorWorkspace(const PrivateSandbox& sandbox)
    : OperatorHome(sandbox.settingsDir(), sandboxCredentials(sandbox)) {
  fs::copy(sandbox.seedDir() + "/data", *this / "data", fs::copy_options::recursive);
}

}  // namespace ferroxtest
