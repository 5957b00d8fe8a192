/*
 * Runs a whole institution for one test: a private slapd, an IAM service and a provisioning
 * service that both work on it, and an administrator's connection for looking at the result. The
 * constructor starts these in order and then publishes their addresses in the process's settings,
 * so code in this process reaches them. For a separate process, writeSettings puts the same
 * addresses into files. Failures while setting up or searching are thrown as std::runtime_error.
 */
#include "testing/private_institution.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake/provisioning_directory.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

std::unique_ptr<ferroxctl::KelUserManager> PrivateInstitution::kelUserManager() {
  const auto& d = directory();
  auto m = ferroxctl::NewKelUserManager(iam_->username(), iam_->password(), d.adUsername,
                                        d.adPassword, {.console = console_, .clock = clock_});
  if (!m) throw std::runtime_error(m.error().message);
  return std::move(*m);
}

std::unique_ptr<ferroxctl::DistributionListManager> PrivateInstitution::distributionListManager() {
  const auto& d = directory();
  // Takes the directory credentials before the IAM ones, the reverse of NewKelUserManager. All
  // four are strings, so the compiler would not notice a swap.
  auto m = ferroxctl::NewDistributionListManager(d.adUsername, d.adPassword, iam_->username(),
                                                 iam_->password(),
                                                 {.console = console_, .clock = clock_});
  if (!m) throw std::runtime_error(m.error().message);
  return std::move(*m);
}

PrivateInstitution::PrivateInstitution(const std::string& extraLdif) : slapd_(extraLdif) {
  // Also installs settings of its own, which the setSettings call at the end of this constructor
  // replaces.
  auto ctx = trustSandboxPki();
  const std::string instanceFile = slapd_.info().dir + "/instance.json";
  iam_ = std::make_unique<ferroxsandbox::IamService>(
      ferroxsandbox::IamService::Options{instanceFile, false});
  if (auto r = iam_->start(ctx); !r) throw std::runtime_error(r.error().message);
  // Captures copies, as the applier keeps this callable beyond the constructor. Each call loads
  // the instance file again.
  auto instance = [instanceFile, ca = ctx.caCertFile] {
    return ferroxsandbox::DirectoryInstance::load(instanceFile, ca);
  };
  auto applier = std::make_shared<ferroxsandbox::ProvisioningDirectory>(instance);
  ferroxapi_ = std::make_unique<ferroxsandbox::FerroxapiService>();
  // Set before start, so no request can be served without an executor.
  ferroxapi_->setExecutor([applier](const morna::ferroxapi::RequestInformationMessage& r) {
    return applier->apply(r);
  });
  if (auto r = ferroxapi_->start(ctx); !r) throw std::runtime_error(r.error().message);
  auto dir = instance();
  if (!dir) throw std::runtime_error(dir.error().message);
  instance_ = *dir;
  auto admin = ferroxsandbox::DirectoryAdmin::open(dir->uri, dir->caFile, dir->adAdminDn,
                                                   dir->adminPassword);
  if (!admin) throw std::runtime_error(admin.error().message);
  admin_ = std::move(*admin);
  // Built only now because the origin and address are taken from the started services.
  ferroxctl::Settings s = slapd_.settings();
  s.iamOrigin = iam_->origin();
  s.provisioningAddress = ferroxapi_->address();
  ferroxctl::setSettings(s);
}

PrivateInstitution::~PrivateInstitution() {
  if (ferroxapi_) ferroxapi_->stop();
  if (iam_) iam_->stop();
}

bool PrivateInstitution::binds(const std::string& dn, const std::string& password) const {
  // Any failure to bind gives false, so the result does not tell a wrong password from another
  // cause.
  return ferroxsandbox::tryBind(instance_.uri, instance_.caFile, dn, password).has_value();
}

std::string PrivateInstitution::writeSettings(const std::string& dir) const {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  // The shared sandbox's files come first and may overwrite those of an earlier call, so the same
  // directory can be written again. The file added below then holds only what differs for this
  // institution.
  for (const auto& f : fs::directory_iterator(requiredEnv("FERROXCTL_SANDBOX")))
    fs::copy_file(f.path(), fs::path(dir) / f.path().filename(),
                  fs::copy_options::overwrite_existing);
  nlohmann::json own = {
      {"adHost", slapd_.info().host},      {"adPort", slapd_.info().port},
      {"kelLdapHost", slapd_.info().host}, {"kelLdapPort", slapd_.info().port},
      {"iamOrigin", iam_->origin()},       {"provisioningAddress", ferroxapi_->address()}};
  spit(dir + "/99-private-institution.json", own.dump(2) + "\n");
  return dir;
}

// Searches below the AD suffix only; dumpAccountDirectory covers the accounts suffix. No match
// gives an empty vector, while a failed search throws.
std::vector<ferroxsandbox::LdapEntry> PrivateInstitution::find(const std::string& filter) {
  auto found = admin_->search("dc=ad,dc=kel,dc=example", filter);
  if (!found) throw std::runtime_error(found.error().message);
  return *found;
}

namespace {
// Writes each DN on a line of its own, followed by one indented "name: value" line per value, so
// two dumps can be compared as text.
std::string entryLines(const std::vector<ferroxsandbox::LdapEntry>& entries,
                       const std::string& skipRdn) {
  std::string out;
  for (const auto& e : entries) {
    // A prefix test on the DN, ignoring case: "cn=a," skips "CN=a,OU=x" but keeps
    // "OU=y,CN=a,OU=x". An empty skipRdn skips nothing.
    if (!skipRdn.empty() && e.dn.size() >= skipRdn.size() &&
        ferroxctl::equalsIgnoringCase(std::string_view(e.dn).substr(0, skipRdn.size()), skipRdn))
      continue;
    out += e.dn + "\n";
    for (const auto& a : e.attributes)
      for (const auto& v : a.values) out += " " + a.name + ": " + v + "\n";
  }
  return out;
}
}  // namespace

std::string PrivateInstitution::dump(const std::string& skipRdn) {
  return entryLines(find("(objectClass=*)"), skipRdn);
}

std::string PrivateInstitution::dumpAccountDirectory() {
  // Opens a connection under the accounts administrator's DN, since admin_ is bound with the AD
  // one.
  auto accounts = ferroxsandbox::DirectoryAdmin::open(
      instance_.uri, instance_.caFile, instance_.accountsAdminDn, instance_.adminPassword);
  if (!accounts) throw std::runtime_error(accounts.error().message);
  auto entries = (*accounts)->search(instance_.accountsSuffix, "(objectClass=*)");
  if (!entries) throw std::runtime_error(entries.error().message);
  return entryLines(*entries, "");
}

}  // namespace ferroxtest
