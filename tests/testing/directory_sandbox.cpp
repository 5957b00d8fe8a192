/*
 * Gives tests their LDAP servers and matching settings. A script starts each private slapd and the
 * constructor then reads its instance.json; the shared instance is read from the sandbox state in
 * the same way. Private settings are the shared ones with host and port replaced.
 */
#include "testing/directory_sandbox.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace ferroxtest {

SlapdInfo SlapdInfo::fromDirectory(const std::string& dir) {
  // Parsing without exceptions turns malformed JSON into a discarded value, which the object check
  // below rejects.
  auto doc = nlohmann::json::parse(slurp(dir + "/instance.json"), nullptr, false);
  if (!doc.is_object()) throw std::runtime_error("no slapd instance in " + dir);
  SlapdInfo i;
  i.dir = dir;
  // A missing key gives an empty string, while a value that is not a string makes value() throw.
  i.host = doc.value("host", "");
  i.port = doc.value("port", "");
  i.adSuffix = doc.value("adSuffix", "");
  i.adAdminDn = doc.value("adAdminDn", "");
  i.adminPassword = doc.value("adminPassword", "");
  i.adUsername = doc.value("adUsername", "");
  i.adPassword = doc.value("adPassword", "");
  i.ldapBindUser = doc.value("ldapBindUser", "");
  i.ldapBindPassword = doc.value("ldapBindPassword", "");
  i.log = doc.value("log", "");
  return i;
}

SlapdInfo sharedSlapd() {
  return SlapdInfo::fromDirectory(requiredEnv("FERROXCTL_SANDBOX_STATE") + "/ldap");
}

ferroxctl::Settings sandboxSettings() {
  auto s = ferroxctl::Settings::withOverrides(requiredEnv("FERROXCTL_SANDBOX"));
  if (!s) throw std::runtime_error(s.error().message);
  // Without the sandbox's directory the built-in (non-loopback) host would be dialled.
  if (s->adHost != "127.0.0.1" || s->kelLdapHost != "127.0.0.1")
    throw std::runtime_error("the sandbox directory is not running (sandbox/ctl start)");
  return *s;
}

PrivateSlapd::PrivateSlapd(const std::string& extraLdif, bool otherCa,
                           const std::string& sizeLimit) {
  std::string pki = requiredEnv("FERROXCTL_SANDBOX_STATE") + "/pki/";
  std::string server = otherCa ? "other-server" : "server";
  std::vector<std::string> argv = {
      requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/ldap/slapd-instance", "start", dir_ / "slapd",
      pki + server + ".pem", pki + server + ".key"};
  if (!extraLdif.empty()) {
    spit(dir_ / "extra.ldif", extraLdif);
    argv.push_back(dir_ / "extra.ldif");
  }
  ProcessOptions opts;
  if (!sizeLimit.empty()) opts.env["SLAPD_SIZELIMIT"] = sizeLimit;
  auto r = runProcess(argv, opts);
  if (r.status != 0) throw std::runtime_error("slapd-instance failed: " + r.out + r.err);
  // Read only once the script has succeeded, since host and port come from the instance it
  // started.
  info_ = SlapdInfo::fromDirectory(dir_ / "slapd");
}

PrivateSlapd::~PrivateSlapd() {
  // Members are destroyed after this body, so dir_ still exists while the script stops the server.
  runProcess({requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/ldap/slapd-instance", "stop",
              dir_ / "slapd"});
}

ferroxctl::Settings PrivateSlapd::settings() const {
  // Starts from the shared settings, so the shared sandbox directory must be running even for a
  // private instance.
  auto s = sandboxSettings();
  s.adHost = info_.host;
  s.adPort = info_.port;
  s.kelLdapHost = info_.host;
  s.kelLdapPort = info_.port;
  return s;
}

}  // namespace ferroxtest
