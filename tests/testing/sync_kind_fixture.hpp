#pragma once

// The end-to-end fixture of the sync kinds: one kind's sync run by an operator
// against a private institution (and, for the kinds that mail, a private mail
// server), with what the tests of every kind read back: the directory, the
// change calls, the reports and every output.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/call_counts.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"
#include "testing/smtp_sandbox.hpp"

namespace ferroxtest {

using Strings = std::vector<std::string>;

/// A file of the operator's working directory as a test writes it; no text
/// removes the file.
struct KindFile {
  std::string path;
  std::optional<std::string> text;
};

/// Input the run must refuse before its first change, with a text the
/// refusal names.
struct BadInput {
  KindFile file;
  std::string message;
};

class KindRun;

/// One sync kind as the shared stories drive it.
struct SyncKind {
  std::string name;  // the test name's part, e.g. "Dbl"
  /// The command without confirmation options; "-f FILE" where the kind reads one.
  Strings words;
  /// What the institution's directory holds beyond its empty containers.
  std::string ldif;
  /// Whether the kind mails (a private mail server is started).
  bool mails = false;
  /// Written into the working directory before each test, in this order.
  std::vector<KindFile> files;
  /// Entries the dump leaves out (their name starts with this, e.g. "cn=temp,"),
  /// and whether the dump takes the account directory too.
  std::string dumpSkipping;
  bool dumpAccounts = false;
  /// The calls that change the institution, as "iam Create1" or "ferroxapi EditMailbox".
  Strings changeCalls;
  /// What a dry run says beside its plan ("" for nothing particular).
  std::string dryRunSays;
  /// The plan of a run after a converged one, "type id" each, in report order:
  /// what the kind plans again on purpose.
  Strings convergedPlan;
  /// What that run says of it ("" for nothing particular).
  std::string convergedSays;
  /// Lines its plan in the terminal shows (a change planned again on purpose
  /// but only announced says so).
  Strings convergedPlanShows;
  /// The most calls a converged run makes of each service.
  int convergedIamCalls = 0;
  int convergedProvisioningCalls = 0;
  /// Input each refused before the first change.
  std::vector<BadInput> badInputs;
  /// Makes the institution refuse changes (and may add input whose changes
  /// it refuses), and accept them again.
  std::function<void(KindRun&)> refuse, accept;
  /// What the outcome of the refused run says beside "ExecutionResult: Error"
  /// (every refusal, so the run went on after the first), what its printout
  /// says, and entries it still made.
  Strings refusedReportSays, refusedRunSays, refusedRunMade;
  /// Entries the next run, accepted, makes.
  Strings madeOnceAccepted;
  /// Files that leave the desired state empty while the institution holds the
  /// kind's objects (none: the kind never deletes or always desires some), and
  /// the filter of an entry that `--allowDeleteAll` then deletes.
  std::vector<KindFile> emptyDesiredState;
  std::string deletedWithAll;
};

/// Every call of the sandbox's IAM and provisioning services that changes the
/// institution, as `SyncKind::changeCalls` names them.
Strings everyChangeCall();

/// Tests are named after the kind.
inline void PrintTo(const SyncKind& kind, std::ostream* os) { *os << kind.name; }

/// The fixture: an institution, a mail server where the kind mails, and the
/// operator's working directory, configured for them and holding the kind's files.
class KindRun {
 public:
  explicit KindRun(SyncKind kind);
  KindRun(const KindRun&) = delete;
  KindRun& operator=(const KindRun&) = delete;

  const SyncKind& kind() const { return kind_; }
  PrivateInstitution& institution() { return *institution_; }
  const OperatorHome& home() const { return *home_; }
  /// The private mail server (only where the kind mails).
  const SmtpInfo& smtp() const;

  ProcessResult run(Strings words, const std::string& input = "") const;
  /// The kind's sync with `extra` options.
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") const;
  /// The kind's sync without its "-f FILE".
  ProcessResult syncWithoutFile() const;
  /// Writes (or with no text removes) a file of the working directory.
  void write(const KindFile& file) const;

  /// The institution as the kind sees it, to compare before and after a run.
  std::string dump();
  /// The first entry below the AD suffix matching `filter`.
  std::optional<ferroxsandbox::LdapEntry> entry(const std::string& filter);
  /// That entry's name and attributes, one value a line ("(none)" for no
  /// entry), to compare it before and after a run.
  std::string entryText(const std::string& filter);
  /// The calls made so far that change the institution.
  int changes();
  /// The settings directory the program reads; a test may put a file of its
  /// own over the settings there (later names win).
  const std::string& settingsDir() const { return settings_.path(); }
  /// Calls made to the IAM and provisioning services by `action`, "iam …"/"ferroxapi …".
  CallCounts callsOf(const std::function<void()>& action);

  /// The text of the newest report whose name ends in `suffix` ("" for none).
  std::string newestReport(const std::string& suffix) const;
  /// The printouts of `runs` and every file of the working directory but the
  /// configuration (which holds the configured secrets) and the password file.
  std::string outputs(const std::vector<ProcessResult>& runs) const;

 private:
  SyncKind kind_;
  std::unique_ptr<PrivateInstitution> institution_;
  std::unique_ptr<PrivateSmtp> smtp_;
  TempDir settings_;
  std::unique_ptr<OperatorHome> home_;
};

/// Refusals for `SyncKind::refuse` and `accept`: the provisioning service
/// refuses every request (and accepts them again); the IAM web service
/// refuses `operation` once, saying "IAM is down" (and no longer).
void provisioningRefusesAll(KindRun& run);
void provisioningAccepts(KindRun& run);
std::function<void(KindRun&)> iamRefusesOnce(std::string operation);
void iamAccepts(KindRun& run);

/// The member names of a directory entry (the first value of each member's
/// name), sorted.
Strings memberNames(const ferroxsandbox::LdapEntry& entry);

/// The planned changes of a YAML report: "type id" each.
Strings plannedIn(const std::string& yamlReport);

}  // namespace ferroxtest
