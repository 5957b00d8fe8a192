/*
 * Sets up an institution and an operator's working directory for one sync kind, runs the program
 * there, and reads back the effects. Servers come up first because the operator's settings are
 * built from them, and the kind's files are written last, into the finished home. Tests then
 * compare directory dumps or service call counts from before and after a run. The free functions
 * script how the services answer and turn entries and reports into comparable strings.
 */
#include "testing/sync_kind_fixture.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>

#include "fake/ferroxapi_service.hpp"

namespace ferroxtest {
namespace fs = std::filesystem;

// Members are initialised in declaration order, so kind_ already holds the moved value when its
// ldif is read. Destruction goes the other way: home_ first, the servers after it.
KindRun::KindRun(SyncKind kind)
    : kind_(std::move(kind)), institution_(std::make_unique<PrivateInstitution>(kind_.ldif)) {
  if (kind_.mails) {
    // Must precede the settings, which take the server's details from smtp_->info(). For other
    // kinds smtp_ stays null, which smtp() reports as a logic_error.
    smtp_ = std::make_unique<PrivateSmtp>();
    home_ = std::make_unique<OperatorHome>(
        institutionSettings(*institution_, settings_.path(), smtp_->info()),
        institutionCredentials(*institution_, smtp_->info()));
  } else {
    home_ = std::make_unique<OperatorHome>(institution_->writeSettings(settings_.path()),
                                           institutionCredentials(*institution_));
  }
  for (const auto& f : kind_.files) write(f);
}

const SmtpInfo& KindRun::smtp() const {
  if (!smtp_) throw std::logic_error(kind_.name + " sends no mail");
  return smtp_->info();
}

ProcessResult KindRun::run(Strings words, const std::string& input) const {
  return home_->run(std::move(words), input);
}

ProcessResult KindRun::sync(Strings extra, const std::string& input) const {
  // A copy, so the kind's command stays unchanged between runs. Passing own options replaces the
  // default "--skipConfirmation" rather than adding to it.
  Strings words = kind_.words;
  words.insert(words.end(), extra.begin(), extra.end());
  return run(words, input);
}

ProcessResult KindRun::syncWithoutFile() const {
  Strings words = kind_.words;
  auto f = std::find(words.begin(), words.end(), "-f");
  // Drops the option together with its value, so a "-f" in the kind's words must be followed by a
  // file name.
  if (f != words.end()) words.erase(f, f + 2);
  return run(words);
}

// Removing a file that does not exist is no error, so a test can ask for its absence without
// checking first.
void KindRun::write(const KindFile& file) const {
  const std::string path = *home_ / file.path;
  if (file.text)
    spit(path, *file.text);
  else
    fs::remove(path);
}

std::string KindRun::dump() {
  return institution_->dump(kind_.dumpSkipping) +
         (kind_.dumpAccounts ? institution_->dumpAccountDirectory() : "");
}

// Further matches are ignored, so the filter should be narrow enough to name one entry.
std::optional<ferroxsandbox::LdapEntry> KindRun::entry(const std::string& filter) {
  auto found = institution_->find(filter);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::string KindRun::entryText(const std::string& filter) {
  auto e = entry(filter);
  if (!e) return "(none)";
  std::string out = e->dn + "\n";
  for (const auto& a : e->attributes)
    for (const auto& v : a.values) out += a.name + ": " + v + "\n";
  return out;
}

// A running total, so a test takes it before and after a run and compares. A call not made yet
// counts as 0, as the lookup in the local map adds it with that value.
int KindRun::changes() {
  auto iam = institution_->iam().calls();
  auto fx = institution_->ferroxapi().callCounts();
  int n = 0;
  for (const auto& call : kind_.changeCalls) {
    // The prefix picks the service and is cut off before the lookup: "iam Create1" reads the count
    // of "Create1". A name with neither prefix adds nothing.
    if (call.starts_with("iam ")) n += iam[call.substr(4)];
    if (call.starts_with("ferroxapi ")) n += fx[call.substr(10)];
  }
  return n;
}

// Subtracts snapshots instead of resetting the counters, so the totals that changes() reads stay
// intact.
CallCounts KindRun::callsOf(const std::function<void()>& action) {
  auto iamBefore = institution_->iam().calls();
  auto fxBefore = institution_->ferroxapi().callCounts();
  action();
  CallCounts made;
  addCallsBetween(iamBefore, institution_->iam().calls(), "iam ", made);
  addCallsBetween(fxBefore, institution_->ferroxapi().callCounts(), "ferroxapi ", made);
  return made;
}

std::string KindRun::newestReport(const std::string& suffix) const {
  std::string found;
  for (const auto& name : home_->reports())
    if (name.ends_with(suffix)) found = slurp(*home_ / ("tmp/" + name));
  return found;
}

std::string KindRun::outputs(const std::vector<ProcessResult>& runs) const {
  std::string all;
  for (const auto& r : runs) all += r.out + r.err;
  // The configuration is left out by its full path, the password file by its name in whichever
  // folder it lies.
  for (const auto& f : fs::recursive_directory_iterator(home_->path()))
    if (f.is_regular_file() && f.path() != fs::path(*home_ / "cfg/config.yaml") &&
        f.path().filename() != "created_mailboxes.csv")
      all += slurp(f.path());
  return all;
}

void provisioningRefusesAll(KindRun& run) {
  run.institution().ferroxapi().setScript({morna::ferroxapi::ENQUEUED, morna::ferroxapi::ERROR});
}

void provisioningAccepts(KindRun& run) {
  run.institution().ferroxapi().setScript({morna::ferroxapi::FINISHED});
}

// The returned function owns its copy of the operation name, so it can be stored in a SyncKind and
// called later.
std::function<void(KindRun&)> iamRefusesOnce(std::string operation) {
  return [operation](KindRun& run) {
    run.institution().iam().script(operation, {.status = 500,
                                               .body = R"({"message":"IAM is down"})",
                                               .contentType = "application/json",
                                               .times = 1});
  };
}

// Drops every IAM script, not just the one for a single operation.
void iamAccepts(KindRun& run) { run.institution().iam().clearScripts(); }

Strings everyChangeCall() {
  return {"iam Create1",
          "iam UpdateGroup1",
          "iam UpdatePutGroupMembers2",
          "iam ModifyPutMembers1",
          "iam CreateUser1",
          "iam DeleteUser1",
          "iam GrantService1",
          "iam CreateMailbox1",
          "iam ModifyMailbox1",
          "ferroxapi EditMailbox",
          "ferroxapi CreateDistributionList",
          "ferroxapi EditDistributionList",
          "ferroxapi DeleteDistributionList",
          "ferroxapi CreateContact",
          "ferroxapi EditContact",
          "ferroxapi DeleteContact"};
}

Strings memberNames(const ferroxsandbox::LdapEntry& entry) {
  Strings out;
  for (const auto& dn : entry.GetAttributeValues("member"))
    out.push_back(dn.substr(3, dn.find(',') - 3));
  std::sort(out.begin(), out.end());
  return out;
}

Strings plannedIn(const std::string& yamlReport) {
  Strings out;
  // Keeps report order, so a test can check the sequence of changes too; an action lacking either
  // key throws.
  for (const auto& action : YAML::Load(yamlReport))
    out.push_back(action["Type"].as<std::string>() + " " +
                  action["TargetSystemResourceId"].as<std::string>());
  return out;
}

}  // namespace ferroxtest
