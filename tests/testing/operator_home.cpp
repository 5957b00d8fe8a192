/*
 * Sets up a temporary working directory for the sandbox program and runs it there as a child
 * process. The constructor lays out the files, and run and start share commandLine and
 * processOptions, so both see the same directory, settings and PATH. The free functions at the end
 * produce the configuration keys and the settings directory that the constructor takes.
 */
#include "testing/operator_home.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake/signin_service.hpp"
#include "testing/private_institution.hpp"
#include "testing/service_accounts.hpp"
#include "testing/smtp_sandbox.hpp"

namespace ferroxtest {
namespace {
namespace fs = std::filesystem;

// The sender and account of `smtp` as configuration keys.
ConfigKeys mailCredentials(const SmtpInfo& smtp) {
  return {{"smtpFromEmailAddress", smtp.from},
          {"smtpUser", smtp.username},
          {"smtpPassword", smtp.password}};
}

// Puts a settings file over those in `settingsDir` that sends mail to `smtp`.
void sendMailTo(const std::string& settingsDir, const SmtpInfo& smtp) {
  // The file name sorts after 99-private-institution.json, which institutionSettings has written
  // by then.
  nlohmann::json mail = {{"mailSubmissionHost", smtp.host}, {"mailSubmissionPort", smtp.port}};
  spit(settingsDir + "/99-z-private-smtp.json", mail.dump(2) + "\n");
}

}  // namespace

OperatorHome::OperatorHome(std::string settings, const ConfigKeys& config)
    : settings_(std::move(settings)) {
  // Made up front, so reports() can list the directory even before a run; iterating a missing one
  // would throw.
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(dir_ / "cfg");
  fs::copy(requiredEnv("FERROXCTL_SOURCE_DIR") + "/templates", dir_ / "templates",
           fs::copy_options::recursive);
  spit(dir_ / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
  // Without the execute bit the PATH lookup would pass over this script and go on to a real
  // opener.
  chmod((dir_ / "bin/xdg-open").c_str(), 0755);
  // Quoted as JSON strings, which YAML reads as they are.
  std::string text = freshUpdateCheckLine();
  for (const auto& [key, value] : config) {
    // A value such as a"b is written as "a\"b", so quotes, colons and # in passwords do not change
    // the YAML.
    text += key + ": " + nlohmann::json(value).dump() + "\n";
    // The match is case-sensitive and looks at the key, not the value: smtpPassword is collected,
    // smtpUser is not.
    if (key.find("Password") != std::string::npos) secrets_.push_back(value);
  }
  spit(dir_ / "cfg/config.yaml", text);
  fs::permissions(dir_ / "cfg/config.yaml", fs::perms::owner_read | fs::perms::owner_write);
}

ProcessResult OperatorHome::run(std::vector<std::string> words, const std::string& input) const {
  ProcessOptions o = processOptions();
  o.input = input;
  return runProcess(commandLine(std::move(words)), o);
}

std::unique_ptr<StartedProcess> OperatorHome::start(std::vector<std::string> words) const {
  return std::make_unique<StartedProcess>(commandLine(std::move(words)), processOptions());
}

std::vector<std::string> OperatorHome::commandLine(std::vector<std::string> words) const {
  // Goes in front of the caller's words: {"x"} becomes the program, --configDir, the cfg path,
  // then x.
  words.insert(words.begin(), {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", dir_ / "cfg"});
  return words;
}

ProcessOptions OperatorHome::processOptions() const {
  ProcessOptions o;
  o.cwd = dir_.path();
  // Our bin/ is put ahead of the inherited PATH so its xdg-open is found first; an unset PATH
  // falls back to the usual system directories.
  const char* path = std::getenv("PATH");
  // A desktop session, whose opener is the stand-in in bin/.
  o.env = {{"HOME", dir_.path()},
           {"FERROXCTL_SANDBOX", settings_},
           {"DISPLAY", ":0"},
           {"PATH", dir_ / "bin" + ":" + (path ? path : "/usr/bin:/bin")}};
  return o;
}

std::vector<std::string> OperatorHome::reports() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "tmp"))
    names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Compares only the file name, so a file called `except` is left out at any depth. The templates
// and the configuration file are read too.
std::string OperatorHome::contentsExcept(const std::string& except) const {
  std::string all;
  for (const auto& f : fs::recursive_directory_iterator(dir_.path()))
    if (f.is_regular_file() && f.path().filename() != except) all += slurp(f.path());
  return all;
}

ConfigKeys institutionCredentials(PrivateInstitution& institution) {
  // Comes from the shared sandbox's state, unlike the directory and IAM credentials, which belong
  // to the institution.
  auto account = ferroxtest::seededServiceAccount(requiredEnv("FERROXCTL_SANDBOX_STATE"));
  if (!account) throw std::runtime_error("no seeded service account: " + account.error().message);
  return {{"adUsername", institution.directory().adUsername},
          {"adPassword", institution.directory().adPassword},
          {"iamUsername", institution.iam().username()},
          {"iamPassword", institution.iam().password()},
          {"peopleServiceAccountUsername", account->username},
          {"peopleServiceAccountPassword", account->password}};
}

ConfigKeys institutionCredentials(PrivateInstitution& institution, const SmtpInfo& smtp) {
  auto keys = institutionCredentials(institution);
  auto mail = mailCredentials(smtp);
  keys.insert(keys.end(), mail.begin(), mail.end());
  return keys;
}

std::string institutionSettings(PrivateInstitution& institution, const std::string& settingsDir,
                                const SmtpInfo& smtp) {
  // Must come first: it creates the directory that the mail settings are then written into.
  institution.writeSettings(settingsDir);
  sendMailTo(settingsDir, smtp);
  return settingsDir;
}

}  // namespace ferroxtest
