/*
 * Runs a sync against a throwaway sandbox started from a snapshot, then reports what it did there
 * and whether a second run would still change something. rehearseCommand drives it in a fixed
 * order: tools, snapshot, sandbox, address check, private configuration, first run, dry run,
 * report. The child programs answer through their exit status and through files in the rehearsal's
 * folder, namely JSON plans and LDIF snapshots, which are gathered in Findings. Rehearsal owns
 * that folder and the sandbox, so an early return also cleans up. The address check has to pass
 * before the sandbox's program is first run.
 */
#include "commands/rehearse/rehearse_command.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <system_error>

#include "cliupdater/updater/updater.hpp"
#include "commands/command_context.hpp"
#include "commands/options.hpp"
#include "commands/rehearse/directory_change.hpp"
#include "commands/rehearse/rehearsal_report.hpp"
#include "commands/snapshot/snapshot_command.hpp"
#include "manager/directory.hpp"
#include "manager/ldif.hpp"
#include "support/child_process.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/field_table.hpp"
#include "support/files.hpp"
#include "support/interruption.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "support/yaml_json.hpp"
#include "syncer/plan_text.hpp"

namespace ferroxctl::rehearse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The regular-file test is needed because access() with X_OK also succeeds on a directory that can
// be entered. With the error code, a missing path gives false and does not throw.
bool isExecutable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The host of "host:port", "https://host:port/path" or "host".
std::string hostOf(std::string_view address) {
  if (auto scheme = address.find("://"); scheme != std::string_view::npos)
    address.remove_prefix(scheme + 3);
  // A bracketed IPv6 address holds colons itself, so it is taken up to its bracket: "[::1]:4006"
  // gives "[::1]". Without a closing bracket npos + 1 wraps to 0, and the empty host matches no
  // loopback name.
  if (address.starts_with("[")) return std::string(address.substr(0, address.find(']') + 1));
  return std::string(address.substr(0, address.find_first_of(":/")));
}

}  // namespace

// Every service the private sandbox's settings name is on this machine and
// none is left at the organisation's built-in address, so nothing the syncs
// send can reach the institution.
Result<void> refuseOutsideAddresses(const Settings& s) {
  // Kept for comparison: a value equal to the built-in one means that the sandbox's settings did
  // not replace it.
  const Settings builtIn = Settings::builtIn();
  // Pointers to members let one row read the same field from both settings. A new service address
  // needs a row here, or it goes unchecked.
  struct Address {
    const char* name;
    const std::string Settings::*field;
  } addresses[] = {
      {"peopleAddress", &Settings::peopleAddress},
      {"resourcesAddress", &Settings::resourcesAddress},
      {"provisioningAddress", &Settings::provisioningAddress},
      {"keycloakDomain", &Settings::keycloakDomain},
      {"updateUrlSchemaAddress", &Settings::updateUrlSchemaAddress},
      {"updateDownloadBaseAddress", &Settings::updateDownloadBaseAddress},
      {"adHost", &Settings::adHost},
      {"iamOrigin", &Settings::iamOrigin},
      {"kelLdapHost", &Settings::kelLdapHost},
      {"mailSubmissionHost", &Settings::mailSubmissionHost},
  };
  for (const auto& a : addresses) {
    const std::string& value = s.*(a.field);
    // The host is compared whole, not by its beginning, so "127.0.0.1.evil.example" is refused. An
    // unchanged built-in value is refused even on loopback, because it is not an address the
    // sandbox gave out.
    const std::string host = hostOf(value);
    if ((host != "127.0.0.1" && host != "localhost" && host != "[::1]") ||
        value == builtIn.*(a.field))
      return fail("the private sandbox does not serve {} (it is {}): nothing was run", a.name,
                  value);
  }
  return {};
}

namespace {

Result<json> readJson(const std::string& file) {
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  // With exceptions off, bad input parses to a discarded value, which is no object either, so both
  // cases end in the same error.
  auto doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) return fail("{} is not a JSON object", file);
  return doc;
}

// The sandbox's own accounts as configuration keys, and the operator's
// settings that shape a run.
Result<std::string> privateConfiguration(const std::string& state, const ConfigStore& mine) {
  // The sandbox writes these account files under its state folder, so they can be read only after
  // it has started.
  auto ldap = readJson(state + "/ldap/instance.json");
  auto iam = readJson(state + "/iam/account.json");
  auto people = readJson(state + "/signin/service-account.json");
  auto smtp = readJson(state + "/smtp/account.json");
  for (const auto* r : {&ldap, &iam, &people, &smtp})
    if (!*r) return std::unexpected(r->error());
  // A key missing from an account file becomes an empty string rather than an error.
  fields::Json keys = {
      {"adusername", ldap->value("adUsername", "")},
      {"adpassword", ldap->value("adPassword", "")},
      {"ldapbinduser", ldap->value("ldapBindUser", "")},
      {"ldapbindpassword", ldap->value("ldapBindPassword", "")},
      {"iamusername", iam->value("username", "")},
      {"iampassword", iam->value("password", "")},
      {"peopleserviceaccountusername", people->value("username", "")},
      {"peopleserviceaccountpassword", people->value("password", "")},
      {"smtpuser", smtp->value("username", "")},
      {"smtppassword", smtp->value("password", "")},
      {"smtpfromemailaddress", smtp->value("from", "")},
      {"openreports", "false"},
  };
  // `parallel` is the one setting taken over from the operator, and only when it is set; the
  // accounts all come from the sandbox.
  if (!mine.get("parallel").empty()) keys["parallel"] = mine.get("parallel");
  return jsonToYaml(keys);
}

// The newest file of `dir` whose name ends with `suffix`, or "".
std::string newestEnding(const std::string& dir, std::string_view suffix) {
  // Newest means greatest by file name, not by modification time, so this relies on names that
  // sort in the order they were written.
  std::string found;
  std::error_code ec;
  // A missing folder sets `ec` and the loop does not run, so the result is "", which callers take
  // as "no such file".
  for (const auto& f : fs::directory_iterator(dir, ec)) {
    std::string name = f.path().filename().string();
    if (name.ends_with(suffix) && name > fs::path(found).filename().string())
      found = f.path().string();
  }
  return found;
}

// The last `n` lines of a file, each indented.
std::string lastLines(const std::string& file, std::size_t n) {
  auto text = readFile(file);
  // This text only decorates other messages, so an unreadable file gives nothing instead of a
  // second error.
  if (!text) return {};
  // The lines are views into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // Trailing blank lines go first, so that `n` counts lines that say something.
  while (!lines.empty() && lines.back().find_first_not_of(" \t\r") == std::string_view::npos)
    lines.pop_back();
  std::string out;
  // With 12 lines and n = 10 this starts at index 2. The comparison comes before the subtraction
  // because the sizes are unsigned and would wrap for a shorter file.
  for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
    out += "  " + escapeControlCharacters(lines[i]) + "\n";
  return out;
}

Result<syncer::ResourceDataDiff> planIn(const std::string& file) {
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  return planOfJson(*text);
}

Result<std::vector<LdapEntry>> directoryOf(const std::string& snapshotDir) {
  auto text = readFile(snapshotDir + "/org.ldif");
  if (!text) return std::unexpected(text.error());
  return parseLdif(*text);
}

// One rehearsal's folder and sandbox: the sandbox is stopped and the folder
// removed when it ends, on every path, unless they are to be kept.
class Rehearsal {
 public:
  Rehearsal(const SandboxTools& tools, std::string dir, bool keep)
      : tools_(tools), dir_(std::move(dir)), keep_(keep) {}
  // The sandbox is stopped before its folder goes, since its state lies inside. A destructor has
  // nobody to report to, so the outcome of both steps is dropped.
  ~Rehearsal() {
    if (keep_) return;
    if (started_) runChildProcess({{tools_.ctl, "stop", state()}, dir_, {}, {}, log()});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy would stop the same sandbox and remove the same folder a second time.
  Rehearsal(const Rehearsal&) = delete;
  Rehearsal& operator=(const Rehearsal&) = delete;

  const std::string& dir() const { return dir_; }
  std::string state() const { return dir_ + "/sandbox"; }
  std::string work() const { return dir_ + "/work"; }
  std::string config() const { return dir_ + "/config"; }
  std::string log() const { return dir_ + "/sandbox.log"; }

  Result<void> start(const std::string& snapshot) {
    // Set before the script runs, so that a start that fails halfway is still followed by a stop.
    started_ = true;
    auto status =
        runChildProcess({{tools_.ctl, "start", state(), "--from", snapshot},
                         dir_,
                         {{"FERROX_SANDBOX_BIN", tools_.services}, {"FERROX_SANDBOX_OIDC", "0"}},
                         {"FERROX_SANDBOX_SEED", "FERROX_SANDBOX_ORG"},
                         log()});
    if (!status) return std::unexpected(status.error());
    // The end of the log is copied into the message now, because the destructor removes the log
    // before the caller prints the error.
    if (*status != 0) return fail("the private sandbox did not start:\n{}", lastLines(log(), 15));
    return {};
  }

  // `words` run by the sandbox's program in the work folder; its output in `output`.
  Result<int> run(const std::vector<std::string>& words, const std::string& output) const {
    std::vector<std::string> argv{tools_.program, "--configDir", config()};
    argv.insert(argv.end(), words.begin(), words.end());
    // FERROXCTL_SANDBOX names the very settings file whose addresses rehearseCommand has checked.
    // HOME is a folder of the rehearsal, which keeps the operator's own home out of the run.
    return runChildProcess(
        {argv,
         work(),
         {{"FERROXCTL_SANDBOX", state() + "/settings"}, {"HOME", dir_ + "/home"}},
         {},
         output,
         output + ".err"});
  }

  // The sandbox's directory, as the sandbox's program snapshots it into `into`.
  Result<void> snapshot(const std::string& into) const {
    const std::string output = dir_ + "/snapshots.log";
    auto took = run({"snapshot", "-o", into}, output);
    if (!took || *took != 0)
      return fail("reading the sandbox's directory:\n{}", lastLines(output, 10));
    return {};
  }

 private:
  SandboxTools tools_;
  std::string dir_;
  bool keep_;
  // Whether a start was attempted, not whether it succeeded.
  bool started_ = false;
};

// The folder the sync runs in: its own tmp/ for the reports and the
// operator's data/ and templates/, which the sync reads.
Result<void> prepareWorkFolder(const Rehearsal& r) {
  // Readable by the owner alone, as the configuration written here later holds the sandbox's
  // passwords.
  for (const auto& d : {r.work() + "/tmp", r.config(), r.dir() + "/home"})
    if (auto made = makeDirectories(d, 0700); !made) return made;
  std::error_code ec;
  // Relative to where the operator called the command, because that is where a plain sync would
  // look.
  const fs::path here = fs::current_path(ec);
  for (const char* name : {"data", "templates"}) {
    // Either folder may be absent; the sync then runs without it.
    if (!fs::is_directory(here / name, ec)) continue;
    fs::create_directory_symlink(here / name, fs::path(r.work()) / name, ec);
    if (ec) return fail("linking {} into {}: {}", (here / name).string(), r.work(), ec.message());
  }
  return {};
}

Result<std::string> makeRehearsalFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ferroxctl-rehearsal-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) return fail("making a folder for the rehearsal: {}", pattern);
  return pattern;
}

std::string shownWords(const std::vector<std::string>& words) {
  return escapeControlCharacters(join(words, " "));
}

// What the rehearsal found, for the report and the status.
struct Findings {
  // `plan` is what the first run intended, `executed` the same run with its outcomes, and `second`
  // what the dry run afterwards would still change.
  syncer::ResourceDataDiff plan, executed, second;
  std::string directory;
  bool stopped = false;  // the sync ended before it executed its plan
  std::string stoppedOutput;
};

void printReport(std::ostream& out, const Findings& f) {
  out << "\nThe plan:\n";
  out << (f.plan.empty() ? std::string("  nothing to change\n") : syncer::planText(f.plan, true));
  // After a stop there are no outcomes, no directory change and no second run, so the report ends
  // here.
  if (f.stopped) {
    out << "What failed: the sync stopped before it changed anything; it said:\n"
        << f.stoppedOutput;
    return;
  }
  out << failuresText(f.executed);
  out << "The directory's change:\n" << f.directory;
  out << secondRunText(f.second);
}

}  // namespace

Result<SandboxTools> findSandboxTools(const std::string& executable,
                                      const std::string& sandboxDir) {
  const fs::path bin = fs::path(executable).parent_path();
  // `ctl` stays empty until a folder is found that has it, and the check after the loop relies on
  // that.
  SandboxTools tools{"", (bin / "ferrox-sandbox").string(), (bin / "ferroxctl-sandbox").string()};
  std::vector<fs::path> folders;
  // A folder given by the operator replaces the usual places; there is no falling back to them.
  if (!sandboxDir.empty())
    folders.push_back(sandboxDir);
  else
    folders = {bin / "../share/ferroxctl/sandbox", bin / "../sandbox"};
  // The first match wins, which puts the installed sandbox before the source tree's.
  for (const auto& f : folders)
    if (isExecutable(f / "ctl")) {
      // Turns "bin/../sandbox/ctl" into "sandbox/ctl" for messages and for the commands shown with
      // --keep.
      tools.ctl = (f / "ctl").lexically_normal().string();
      break;
    }
  if (tools.ctl.empty()) {
    std::vector<std::string> looked;
    for (const auto& f : folders) looked.push_back(f.lexically_normal().string());
    return fail("no sandbox (its ctl) in {}: install it beside ferroxctl or give --sandboxDir",
                join(looked, " or "));
  }
  for (const auto& p : {tools.services, tools.program})
    if (!isExecutable(p)) return fail("{} is missing: it is installed beside ferroxctl", p);
  return tools;
}

Result<void> rehearseCommand(CommandContext& ctx, const std::vector<std::string>& syncWords) {
  auto& out = ctx.console.out();
  auto self = updater::RunningExecutable();
  if (!self) return wrap(self.error(), "Failed to rehearse: {}");
  auto tools = findSandboxTools(*self, ctx.options.sandboxDir);
  if (!tools) return wrap(tools.error(), "Failed to rehearse: {}");
  std::string snapshotDir = ctx.options.rehearsalSnapshot;
  if (!snapshotDir.empty()) {
    // A given snapshot is checked before any folder is made or sandbox started.
    std::error_code ec;
    for (const char* f : {"org.ldif", "people.yaml"})
      if (!fs::is_regular_file(fs::path(snapshotDir) / f, ec))
        return fail("Failed to rehearse: {} is no snapshot: it has no {}", snapshotDir, f);
    // The child programs run in the rehearsal's folders, where a relative path would point
    // somewhere else.
    snapshotDir = fs::absolute(snapshotDir, ec).string();
  }
  // Interrupts are caught before the folder exists. They become a request that is checked between
  // steps, so the function returns normally and Rehearsal's destructor runs.
  Interruption& interrupt = catchInterrupts();
  auto folder = makeRehearsalFolder();
  if (!folder) return wrap(folder.error(), "Failed to rehearse: {}");
  Rehearsal r(*tools, *folder, ctx.options.keepSandbox);
  auto failed = [](const Error& e) { return wrap(e, "Failed to rehearse: {}"); };
  // An interruption is no error: the result is a success and only the status, 130, tells of it.
  auto interrupted = [&] {
    out << "Interrupted: the rehearsal stops here.\n";
    ctx.exitStatus = 130;
    return Result<void>();
  };

  out << "Rehearsing \"ferroxctl " << shownWords(syncWords) << "\" on a private copy of KEL in "
      << r.dir() << "\n";
  if (snapshotDir.empty()) {
    snapshotDir = r.dir() + "/snapshot";
    out << "Taking a snapshot of KEL (nothing but reads)\n";
    if (auto s = snapshot::takeSnapshot(ctx, snapshotDir); !s) return failed(s.error());
  }
  if (interrupt.requested()) return interrupted();
  out << "Starting a private sandbox from " << escapeControlCharacters(snapshotDir) << "\n";
  if (auto s = r.start(snapshotDir); !s) return failed(s.error());
  // The sandbox writes this file when it starts, so it cannot be checked any earlier.
  auto served = Settings::withOverrides(r.state() + "/settings");
  if (!served) return failed(served.error());
  if (auto s = refuseOutsideAddresses(*served); !s) return failed(s.error());
  if (auto s = prepareWorkFolder(r); !s) return failed(s.error());
  auto config = privateConfiguration(r.state(), ctx.config);
  if (!config) return failed(config.error());
  // The config folder comes from prepareWorkFolder, which must have run before this.
  if (auto s = writeFileAtomically(r.config() + "/config.yaml", *config, 0600); !s)
    return failed(s.error());

  // The directory as the sync finds it, the run, the directory it leaves,
  // then the second run as a dry run.
  Findings found;
  std::vector<std::string> first = syncWords, second = syncWords;
  // Nobody is there to answer a question, and the JSON plans are the only way the results get back
  // here.
  for (auto* words : {&first, &second})
    words->insert(words->end(), {"--skipConfirmation", "--noBrowser", "--outputJson"});
  second.push_back("--dryRun");
  const std::string before = r.dir() + "/before", after = r.dir() + "/after";
  const std::string log1 = r.dir() + "/first-run.log", log2 = r.dir() + "/second-run.log";
  if (auto took = r.snapshot(before); !took) return failed(took.error());
  out << "Running the sync there\n";
  // From here on the sync's own changes run in the private sandbox, and an
  // interrupt lets the one in progress finish, as the sync itself does.
  interrupt.changesStarting();
  auto ran = r.run(first, log1);
  if (!ran) return failed(ran.error());
  // The interrupt may have reached this process or only the child, which then ends with 130. Other
  // statuses are not judged here; the plan files tell what happened.
  if (interrupt.requested() || *ran == 130) return interrupted();
  const std::string tmp = r.work() + "/tmp";
  const std::string planFile = newestEnding(tmp, "-pre-execution-plan.json");
  const std::string outcomeFile = newestEnding(tmp, "-post-execution-plan.json");
  // A sync that stopped early may have left no plan; `found.plan` then stays empty.
  if (!planFile.empty()) {
    auto plan = planIn(planFile);
    if (!plan) return failed(plan.error());
    found.plan = *plan;
  }
  // The outcome file is the sign that the sync got as far as executing. Without it the run counts
  // as stopped, whatever its exit status.
  if (outcomeFile.empty()) {
    found.stopped = true;
    found.stoppedOutput = lastLines(log1, 10);
  } else {
    auto executed = planIn(outcomeFile);
    if (!executed) return failed(executed.error());
    found.executed = *executed;
    if (auto took = r.snapshot(after); !took) return failed(took.error());
    auto was = directoryOf(before), is = directoryOf(after);
    if (!was) return failed(was.error());
    if (!is) return failed(is.error());
    found.directory = directoryChangeText(*was, *is);

    std::error_code ec;
    // The first run's reports move away so that the search after the dry run does not pick up the
    // first plan and take it for the second.
    fs::rename(tmp, r.dir() + "/first-run-reports", ec);
    if (auto made = makeDirectories(tmp, 0700); !made) return failed(made.error());
    out << "Running it a second time (a dry run)\n";
    ran = r.run(second, log2);
    if (!ran) return failed(ran.error());
    if (interrupt.requested() || *ran == 130) return interrupted();
    const std::string secondPlan = newestEnding(tmp, "-pre-execution-plan.json");
    if (secondPlan.empty())
      return fail("Failed to rehearse: the second run stopped:\n{}", lastLines(log2, 10));
    auto plan = planIn(secondPlan);
    if (!plan) return failed(plan.error());
    found.second = *plan;
  }

  printReport(out, found);
  if (ctx.options.keepSandbox) {
    out << "\nThe sandbox keeps running (--keep). Look around in it with:\n"
        << "  cd " << r.work() << "\n"
        << "  FERROXCTL_SANDBOX=" << r.state() << "/settings " << tools->program << " --configDir "
        << r.config() << " get dbl\n"
        << "Stop it and remove its folder with:\n"
        << "  " << tools->ctl << " stop " << r.state() << " && rm -rf " << r.dir() << "\n";
  }
  // Judged by the first run alone; changes left in the second plan are reported but do not alter
  // the status.
  ctx.exitStatus =
      rehearsalStatus(found.plan, found.executed, found.stopped, ctx.options.detailedExitCode);
  return {};
}

}  // namespace ferroxctl::rehearse
