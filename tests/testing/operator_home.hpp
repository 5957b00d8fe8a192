#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/process.hpp"

namespace ferroxtest {

class PrivateInstitution;
struct SmtpInfo;

/// Configuration keys and their values, in the order they are written.
using ConfigKeys = std::vector<std::pair<std::string, std::string>>;

/// An operator's working directory, as the tool finds it on a workstation:
/// cfg/config.yaml (owner-only, with a fresh update check and `config`),
/// tmp/ for the reports, templates/ from the source tree, and a stand-in for
/// the desktop's opener on PATH so no report opens a browser. Runs
/// ferroxctl-sandbox against the settings directory `settings`.
class OperatorHome {
 public:
  OperatorHome(std::string settings, const ConfigKeys& config);
  /// Runs ferroxctl-sandbox with `words` in the working directory.
  ProcessResult run(std::vector<std::string> words, const std::string& input = "") const;
  /// Starts it the same way and returns at once, to act on what it prints.
  std::unique_ptr<StartedProcess> start(std::vector<std::string> words) const;
  /// The command line and the process options run() uses, for a test that
  /// runs the program under another one (strace).
  std::vector<std::string> commandLineFor(std::vector<std::string> words) const {
    return commandLine(std::move(words));
  }
  ProcessOptions processOptionsFor(const std::string& input) const {
    ProcessOptions o = processOptions();
    o.input = input;
    return o;
  }
  std::string path() const { return dir_.path(); }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }
  /// The file names in tmp/ so far (reports first of all), in name order,
  /// which is the order they were written.
  std::vector<std::string> reports() const;
  /// The text of every file in the working directory, except the files named
  /// `except` (e.g. a password file), to look for what must not be there.
  std::string contentsExcept(const std::string& except) const;
  /// The values of every configured key whose name holds "Password".
  const std::vector<std::string>& secrets() const { return secrets_; }

 private:
  std::vector<std::string> commandLine(std::vector<std::string> words) const;
  ProcessOptions processOptions() const;
  TempDir dir_;
  std::string settings_;
  std::vector<std::string> secrets_;
};

/// The credentials a run against `institution` needs: its directory and IAM
/// accounts, and the shared sandbox's seeded People service account.
ConfigKeys institutionCredentials(PrivateInstitution& institution);
/// The same with the sender and account of `smtp` for the mails.
ConfigKeys institutionCredentials(PrivateInstitution& institution, const SmtpInfo& smtp);
/// Writes the settings of `institution` into `settingsDir` with mail sent to
/// `smtp`; returns `settingsDir`.
std::string institutionSettings(PrivateInstitution& institution, const std::string& settingsDir,
                                const SmtpInfo& smtp);

}  // namespace ferroxtest
