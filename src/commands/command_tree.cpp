/*
 * Describes the tool's commands and options as two flat tables and answers questions about them. A
 * command's place in the tree follows from the blanks in its path: "sync dbl" lies under "sync",
 * and the row with the empty path is the root. Both tables are built on first use and are constant
 * afterwards, so pointers to their entries stay good until the program ends. While they are built,
 * the rows of the rehearsed syncs are copied under "rehearse", so a change to such a sync reaches
 * its rehearsal by itself. Typed words are resolved one at a time with findSubcommand, and
 * optionsOf then gathers what the found command accepts, its own options and those of its
 * ancestors.
 */
#include "commands/command_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <iterator>

#include "commands/output.hpp"

namespace ferroxctl {
namespace {

using O = OptionValues;
using enum ValueKind;

// Help texts used by options of more than one command stand here once, so that their wording
// cannot drift apart. They are literals, so the views in the tables may refer to them without
// going through kept.
constexpr std::string_view kMailServiceHelp =
    "The file to read the mail service configuration from.";
constexpr std::string_view kGlobalMailConfigHelp = "The global mail configuration file.";
constexpr std::string_view kDoNotSendEmailsHelp =
    "do not send out the login credentials of newly created users / users whose password was "
    "reset by email.";
constexpr std::string_view kDoNotBlockHelp = "do not block on ferrox requests but continue.";
constexpr std::string_view kMailinglistFileHelp =
    "The yaml file to read the mailinglist data from.";
constexpr std::string_view kSympaOutputHelp =
    "The directory to write the generated sympa config files to";
// The forms are spelled out by hand here, while the accepted values come from kOutputFormats; a
// change to that list needs a change to this text as well.
constexpr std::string_view kOutputFormatHelp =
    "The output format to use for the data (yaml, json, name or table) defaults to yaml";

// The kinds a rehearsal runs: those that change the institution. The Sympa
// kinds only write files here, which their own run already shows.
constexpr std::string_view kRehearsedKinds[] = {"kelgroup", "mailbox", "dbl", "contact", "smb"};
// Options of a sync that a rehearsal sets itself: it asks nothing, opens
// nothing and makes its own second, dry run.
constexpr std::string_view kRehearsalSetsItself[] = {"dryRun", "skipConfirmation",
                                                     "actionLevelConfirmation", "noBrowser"};

// Storage of the texts made for the rehearsal commands, which the tables
// refer to for the life of the program.
std::string_view kept(std::string text) {
  // A deque leaves its elements where they are when it grows at the end. A vector would move its
  // strings on growth, and a view of a short text, whose characters lie inside the string object
  // itself, would then point at freed memory. Nothing may be removed from it for the same reason.
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text));
}

// Takes the full path of a command, or the command an option is declared on. "sync" itself counts,
// because the rehearsals need a group "rehearse sync" to stand under and the options shared by all
// syncs. "sync dbl" passes, "sync mailinglist" does not, and neither does a path that already
// begins with "rehearse".
bool isRehearsedSync(std::string_view path) {
  if (path == "sync") return true;
  // The prefix test comes first: it ensures that the path has at least the five characters of
  // "sync ", which substr(5) then cuts off to leave the kind, such as "mailbox".
  return path.starts_with("sync ") &&
         std::find(std::begin(kRehearsedKinds), std::end(kRehearsedKinds), path.substr(5)) !=
             std::end(kRehearsedKinds);
}

// "rehearse sync dbl" for "sync dbl": the same words, aliases, arguments and
// examples, with help saying what a rehearsal does.
CommandEntry rehearsalOf(const CommandEntry& sync) {
  // Starting from a full copy means that whatever is not overwritten below, such as the aliases
  // and the rule for positional arguments, follows the sync. A new member of CommandEntry is
  // carried over too, so check whether it suits a rehearsal.
  CommandEntry r = sync;
  r.path = kept(fmt::format("rehearse {}", sync.path));
  // A usage text set on the sync would show the sync's own words. The rehearsed syncs set none
  // today, so this matters once one of them does.
  r.usage = {};
  // The group runs nothing itself, so it gets fixed texts and one fixed example. These are
  // literals and need no kept.
  if (sync.path == "sync") {
    r.shortHelp = "Rehearse a sync on a private copy of KEL";
    r.longHelp =
        "Rehearses any sync that changes KEL (kelgroup, mailbox, dbl, contact, smb) with the "
        "options it takes, in a private sandbox started from a snapshot of KEL.";
    r.example = "ferroxctl rehearse sync dbl -f ./data/distribution-lists";
    return r;
  }
  r.shortHelp = kept(fmt::format("Rehearse \"ferroxctl {}\" on a private copy of KEL", sync.path));
  // The sync's own help is appended after "The sync: ", the long text if there is one, else the
  // short one. "sync contact" has no long help, so its rehearsal ends with "The sync: Sync Kel
  // Contact resource"; with both texts empty nothing is appended. The texts are read from `sync`,
  // because the short help of `r` has already been replaced.
  r.longHelp = kept(fmt::format(
      "Runs \"ferroxctl {} ...\" with the options given here in a private sandbox started from "
      "a fresh snapshot of KEL (or --snapshot DIR): once without questions, then a second time "
      "as a dry run. Prints the plan, what failed and why, the directory's change (passwords "
      "masked) and whether the second run converges. Nothing is sent to KEL's changing "
      "services. The exit status is that of the sync (2 with --detailedExitCode when it plans "
      "changes, 1 when one failed).{}{}",
      sync.path, sync.longHelp.empty() && sync.shortHelp.empty() ? "" : "\nThe sync: ",
      sync.longHelp.empty() ? sync.shortHelp : sync.longHelp));
  // Each example line loses the ten characters of "ferroxctl " and gets the new beginning:
  // "ferroxctl sync smb -f ./data/smb" becomes "ferroxctl rehearse sync smb -f ./data/smb". The
  // cut goes by length alone, so every example of a rehearsed sync must start with exactly that
  // word and one blank; substr throws on a line shorter than that. The line break is put before
  // each line but the first, so none is left at the end.
  std::string examples;
  for (std::string_view line : sync.examples())
    examples += fmt::format("{}ferroxctl rehearse {}", examples.empty() ? "" : "\n",
                            line.substr(std::string_view("ferroxctl ").size()));
  // The string built above ends with this function, while the entry holds just a view, so the text
  // has to move into lasting storage.
  r.example = kept(examples);
  return r;
}

// The table with the rehearsal of every sync that changes the institution
// after "rehearse".
std::vector<CommandEntry> withRehearsals(std::vector<CommandEntry> table) {
  // The copies are collected apart and inserted afterwards, since growing the table inside the
  // loop over it would invalidate the loop's iterators.
  std::vector<CommandEntry> rehearsals;
  // The copies follow the order of the table and not that of kRehearsedKinds: "rehearse sync"
  // comes first, then dbl, mailbox, smb, kelgroup and contact. Subcommands are listed in this
  // order.
  for (const auto& c : table)
    if (isRehearsedSync(c.path)) rehearsals.push_back(rehearsalOf(c));
  // The table must contain a "rehearse" row. Without one the search gives end(), and the position
  // after it used below does not exist.
  auto at = std::find_if(table.begin(), table.end(),
                         [](const CommandEntry& c) { return c.path == "rehearse"; });
  table.insert(at + 1, rehearsals.begin(), rehearsals.end());
  return table;
}

// The options with those of every rehearsed sync copied onto its rehearsal,
// but for those a rehearsal sets itself.
std::vector<OptionEntry> withRehearsalOptions(std::vector<OptionEntry> table) {
  // Collected apart for the same reason as the commands: `table` must not grow while the loop
  // walks it.
  std::vector<OptionEntry> copies;
  for (const auto& o : table) {
    // Options of the root are passed over here, as the rehearsals inherit them from the root
    // anyway. The second test goes by the option's name alone, so a name in kRehearsalSetsItself
    // is left out whichever sync declares it. Of the rows of "sync", "parallel" is copied and
    // "dryRun" is not.
    if (!isRehearsedSync(o.command) ||
        std::find(std::begin(kRehearsalSetsItself), std::end(kRehearsalSetsItself), o.name) !=
            std::end(kRehearsalSetsItself))
      continue;
    // The copy keeps the pointer to the field, so "--fileName" on "rehearse sync dbl" writes the
    // same OptionValues member as on "sync dbl". The short letter, the kind of value and whether
    // the option is required stay the same as well.
    OptionEntry copy = o;
    copy.command = kept(fmt::format("rehearse {}", o.command));
    copies.push_back(copy);
  }
  // Appending keeps the copies in their order among themselves and puts them after the options
  // declared on "rehearse" itself. optionsOf keeps the order of the table, so the inherited
  // options of a rehearsal come in that sequence.
  table.insert(table.end(), copies.begin(), copies.end());
  return table;
}

// Makes the same option for each command group given, so that "get" and "describe" accept the same
// values under the same names. It is optional, and its list of choices is copied from
// kOutputFormats; a value outside that list, such as "xml", is refused.
OptionEntry outputFormatOn(std::string_view command) {
  return {command,
          "outputFormat",
          'o',
          &O::outputFormat,
          kOutputFormatHelp,
          Text,
          false,
          {std::begin(kOutputFormats), std::end(kOutputFormats)}};
}

}  // namespace

// The last word of the path: "dbl" for "rehearse sync dbl", the whole path for "version", and an
// empty name for the root. The view points into the path's text.
std::string_view CommandEntry::name() const {
  auto blank = path.rfind(' ');
  return blank == std::string_view::npos ? path : path.substr(blank + 1);
}

// Everything before the last blank: "rehearse sync" for "rehearse sync dbl", and the empty path of
// the root for "sync". The root gives the empty path too and so looks like its own parent, which
// is why the searches for children leave it out.
std::string_view CommandEntry::parentPath() const {
  auto blank = path.rfind(' ');
  return blank == std::string_view::npos ? std::string_view() : path.substr(0, blank);
}

// Splits the example text at its line breaks into views of that text. An empty text gives no
// lines, and a break at the very end adds no empty line; two breaks in a row do give an empty one
// between them.
std::vector<std::string_view> CommandEntry::examples() const {
  std::vector<std::string_view> lines;
  for (std::string_view rest = example; !rest.empty();) {
    size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    // The last line needs its own case: npos + 1 wraps around to 0, so substr would return the
    // same rest again and the loop would not end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return lines;
}

// Rules for a new row: its path is words parted by single blanks, and each shorter path above it
// must be a row too, since optionsOf looks up every ancestor and uses the result unchecked. A
// command without subcommands also needs an entry in commandActions, except "help", which the
// parser answers. Its examples are parsed by a test as they stand, so they must be real command
// lines with single blanks. The order of the rows is the order in which subcommands are listed.
const std::vector<CommandEntry>& commandTable() {
  using enum PositionalRule;
  // withRehearsals runs while this static is still being initialised, so neither it nor what it
  // calls may use commandTable, findCommand or hasSubcommands; entering the initialisation again
  // from within is undefined. Members left off the end of a row take their defaults.
  static const std::vector<CommandEntry> table = withRehearsals({
      {"", "", {}, "", "", "", None},
      {"version",
       "",
       {},
       "Print the version number of ferroxctl ",
       "Every application has a version, use this command to know which one you are using.",
       "ferroxctl version",
       Any},
      {"update",
       "",
       {},
       "update to the latest version",
       "Update will load the most recent version and overwrite the current binary with that "
       "version.",
       "ferroxctl update",
       Any},
      {"create",
       "",
       {},
       "create lets you create new objects in the IAM system",
       "The create command implements the process of creating new objects in the IAM system such "
       "as guest accounts or mailboxes. The command will guide the user through the whole process "
       "and requires some interaction.",
       "ferroxctl create guest -f guests.csv",
       None},
      {"create guest",
       "",
       {},
       "Create a new guest account in the IAM system.",
       "The command creates a new guest account in the IAM system.",
       "ferroxctl create guest -f guests.csv",
       Any},
      {"renew",
       "renew guest",
       {},
       "Reset the expiration date on iam guest accounts",
       "The command can be used to renew the expiration data on iam guest accounts",
       "ferroxctl renew -u gst-mmuster -e 31.03.2027\n"
       "ferroxctl renew -f renewals.csv",
       Any},
      {"delete-dbl",
       "",
       {},
       "Delete a distribution list in the KEL system",
       "",
       "ferroxctl delete-dbl morna-dbl-17",
       AtLeastOne,
       "NAME..."},
      {"reset-password",
       "",
       {},
       "Reset the ldap and / or AD password of a user",
       "This command can be used to reset the ldap / AD password of a user using the ferrox api. "
       "The new password will be sent to the primary kelid account.",
       "ferroxctl reset-password club-vorstand",
       AtLeastOne,
       "ACCOUNT..."},
      {"sync",
       "",
       {},
       "Sync resources from resource api through Ferrox and IAM API into the IAM",
       "The sync command loads the _should_ state of different objects from yaml files and makes "
       "sure that this state is present in the IAM system, for example by creating objects that "
       "don't exist, updating existing objects that are not configured correctly and deleting "
       "objects that should no longer exist.",
       "ferroxctl sync distributionlist -f ./data/distribution-lists",
       None},
      {"sync dbl",
       "",
       {"distributionlist", "dbls", "distributionlists"},
       "The sync distribution list command syncs the distribution list state loaded from the yaml "
       "into the IAM system.",
       "The sync distribution lists loads the distribution list state from the yaml and compares "
       "it "
       "to the state in the IAM. It then:(1) creates new distribution lists that are not "
       "created(2) updates existing distribution lists whose configuration is not up-to-date e.g. "
       "by adding new aliases(3) delete distribution lists that should not exist in the iam "
       "system(4) make sure the members of the distribution lists are up to date.",
       "ferroxctl sync dbl -f ./data/distribution-lists",
       Any},
      {"sync mailbox",
       "",
       {},
       "Synchronise the state of mailboxes from the MORNA into the KEL IAM system",
       "The command loads and calculates the state of mailboxes in the MORNA system and tries to "
       "apply that state to the KEL IAM system through the IAM API.\n"
       "(1) Loading the mailbox configuration data and generating the mailbox data for each user\n"
       "(2) Iterate over all mailboxes and\n"
       "(2.1) Create the persona and mailbox service, if it does not exist\n"
       "(2.2) Configure the mailbox (adding aliases etc.)\n"
       "(2.3) Sending out an information email to the user if a new mailbox was created\n"
       "(3) Checking which mailboxes are not part\n",
       "ferroxctl sync mailbox",
       Any},
      {"sync smb",
       "",
       {},
       "Sync smb commands synchronizes shared mailboxes and their configuration",
       "The sync shared mailbox command loads the shared mailbox state from the yaml and and "
       "compares it to the IAM.",
       "ferroxctl sync smb -f ./data/smb",
       Any},
      {"sync kelgroup",
       "",
       {"kelgroups"},
       "Sync morna groups into the kel system",
       "The sync group command loads the groups that need to be synced into the kel system from a "
       "yaml file and then for each group: (1): Load the members and subgroups of the group "
       "through the people api / morna ldap(2): Creates missing groups and checks the "
       "configuration (description, kel sync targets, memberhips)(3): Checks which groups in the "
       "kel system are not present in the yaml and prints them out",
       "ferroxctl sync kelgroup -f ./data/kel-groups.yaml",
       Any},
      {"sync mailinglist",
       "",
       {"ml", "mailing-list"},
       "Generate files that can be used to sync with sympa mailinglist server",
       "Generate files that can be used to sync with sympa mailinglist server",
       "ferroxctl sync mailinglist -f ./data/mailing-lists.yaml",
       Any},
      {"sync mailinglist-members",
       "",
       {},
       "Generate membership files that can read by sympa",
       "Generate membership files that can be used as data sources by sympa for membership "
       "information",
       "ferroxctl sync mailinglist-members -f ./data/mailing-lists.yaml",
       Any},
      {"sync contact",
       "",
       {},
       "Sync Kel Contact resource",
       "",
       "ferroxctl sync contact -f ./data/contact/all.yaml",
       Any},
      {"get",
       "",
       {},
       "The get retrieves information from KEL AD / IAM API",
       "The get command lists objects of the KEL AD / IAM API",
       "ferroxctl get dbl",
       None},
      {"get dbl", "", {}, "", "", "ferroxctl get dbl", Any},
      {"get kelgroup",
       "",
       {},
       "List the MORNA groups in the KEL system",
       "The get kel-group commands list the MORNA groups in the KEL system",
       "ferroxctl get kelgroup",
       Any},
      {"get contact", "", {}, "", "", "ferroxctl get contact -d partner.example -o json", Any},
      {"describe",
       "",
       {},
       "Describe lets you display detailed information about iam objects. The data is loaded from "
       "the KEL AD / IAM API",
       "The describe command lets you display detailed information about objects (mailinglists, "
       "groups, mailboxes). The data is loaded from the KEL AD / IAM API",
       "ferroxctl describe mailinglist morna-dbl-17",
       None},
      {"describe mailinglist",
       "",
       {},
       "Get detailed information about a single mailing list in the IAM",
       "The describe mailinglist command uses the IAM API to load detailed information about a "
       "single mailing list and display it as json or yaml.",
       "ferroxctl describe mailinglist morna-dbl-17 -o json",
       ExactlyOne,
       "NAME"},
      {"describe kelgroup",
       "",
       {},
       "Get detailed information about a single group  in the kel system",
       "",
       "ferroxctl describe kelgroup morna-it-team",
       ExactlyOne,
       "NAME"},
      {"import-resources",
       "",
       {},
       "Sync the resources from yaml files into the morna resource api",
       "This command will import the resources from the yaml files",
       "ferroxctl import-resources",
       Any},
      {"config",
       "",
       {},
       "Show and change the configuration file",
       "The config command shows where the configuration file is and reads and sets its keys. "
       "The file is written as every command writes it: readable by its owner only and replaced "
       "in one step. Key names are taken in any letter case; an unknown one is refused with the "
       "list of keys.",
       "ferroxctl config path",
       None},
      {"config path",
       "",
       {},
       "Print the path of the configuration file in use",
       "",
       "ferroxctl config path\nferroxctl config path --configDir ./demo-config",
       None,
       "",
       Hooks::Skip},
      {"config get",
       "",
       {},
       "Print the value of a configuration key",
       "Prints the value of the key (any letter case); of a password only whether it is set.",
       "ferroxctl config get adUsername",
       ExactlyOne,
       "KEY",
       Hooks::Skip},
      {"config set",
       "",
       {},
       "Set a configuration key",
       "Sets the key and writes the file back. Without VALUE the value is read from standard "
       "input: typed without echo for a password on a terminal, or one line of a pipe. Keep "
       "passwords off the command line, where the shell's history would keep them.",
       "ferroxctl config set adUsername ad-morna\nferroxctl config set adPassword",
       OneOrTwo,
       "KEY [VALUE]",
       Hooks::Skip},
      {"snapshot",
       "",
       {},
       "Copy what the syncs read from KEL and People into a folder, for the sandbox",
       "The snapshot command reads, with your own read access and nothing but reads, the "
       "organisation's part of KEL's directory (lists, contacts, groups, mailboxes and the "
       "accounts they name), the guests of the account directory and the People service's "
       "groups and users, and writes them into a new folder in the sandbox's seed format "
       "(org.ldif, people.yaml, snapshot.yaml saying when and from where, and a copy of ./data). "
       "No password is read or written. Start a sandbox from it with "
       "sandbox/ctl start STATE --from DIR.",
       "ferroxctl snapshot -o ./snapshot",
       None},
      {"rehearse",
       "",
       {},
       "Run a sync on a private copy of KEL first and show what it would do",
       "The rehearse command runs a sync with its usual options in a private sandbox started "
       "from a fresh snapshot of KEL (or --snapshot DIR) and prints the plan, what failed and "
       "why, how the directory changed and whether a second run would be quiet. Nothing is sent "
       "to KEL's changing services; the sandbox is stopped at the end unless --keep is given.",
       "ferroxctl rehearse sync dbl -f ./data/distribution-lists",
       None},
      {"completion",
       "",
       {},
       "Print the shell completion script for bash, zsh or fish",
       "Prints a script that makes the shell complete ferroxctl's commands, options, option "
       "values, file and folder names and configuration keys. Load it in bash with "
       "\"source <(ferroxctl completion bash)\", in zsh with \"source <(ferroxctl completion "
       "zsh)\", in fish with \"ferroxctl completion fish | source\".",
       "ferroxctl completion bash",
       ExactlyOne,
       "SHELL",
       Hooks::Skip},
      {"__complete", "", {}, "", "", "", Any, "", Hooks::Skip, true},
      {"help",
       "",
       {},
       "Help about any command",
       "Help prints the help of any command: its texts, usage, examples and options.",
       "ferroxctl help\nferroxctl help sync dbl",
       Any,
       "[COMMAND]...",
       Hooks::Skip},
  });
  return table;
}

// An option is declared once on the highest command that should have it, and the commands below
// inherit it. Rows with an empty command therefore apply everywhere. A short letter has to be
// unambiguous only along one path: "-o" is the folder on "snapshot" but the format on "get", and
// "-f" sets mailServiceFile on "sync mailbox" but fileName on "sync smb".
const std::vector<OptionEntry>& optionTable() {
  // The pointer to the OptionValues member decides both where the value goes and whether the
  // option takes one. Several rows may share a member, since one run selects one command. As with
  // the commands, withRehearsalOptions must not call optionTable while this is being initialised.
  static const std::vector<OptionEntry> table = withRehearsalOptions({
      {"", "insecure", 0, &O::insecure, "skip tls checks"},
      {"", "address", 'A', &O::address, "overwrite the server address"},
      {"", "peopleAddress", 0, &O::peopleAddress,
       "usage overwrite the server address of the people api"},
      {"", "resourcesAddress", 0, &O::resourcesAddress,
       "overwrite the server address of the resources api"},
      {"", "configDir", 0, &O::configDir,
       "the directory to look for the config file of this cli (default "
       "\"~/.config/morna/ferroxctl\")",
       ValueKind::Folder},
      {"", "verbose", 'v', &O::verbose, "verbose output (for debugging)"},
      {"", "version", 'V', &O::showVersion, "print the version, commit and build date"},
      {"create guest", "fileName", 'f', &O::fileName, "The file to load the guest data from",
       ValueKind::File, true},
      {"renew", "username", 'u', &O::username, "The username of the user to extend."},
      {"renew", "expirationDate", 'e', &O::expirationDate,
       "The new expiration date of the user, format: DD.MM.YYYY"},
      {"renew", "fileName", 'f', &O::fileName,
       "The csv file to read with the extension information.", ValueKind::File},
      {"reset-password", "doNotSendEmails", 0, &O::doNotSendEmails, kDoNotSendEmailsHelp},
      {"reset-password", "doNotBlockOnFerrox", 0, &O::doNotBlockOnFerrox, kDoNotBlockHelp},
      {"snapshot", "outputDir", 'o', &O::snapshotDir,
       "The new (or empty) folder to write the snapshot to", Folder, true},
      {"sync", "doNotBlockOnFerrox", 0, &O::doNotBlockOnFerrox, kDoNotBlockHelp},
      {"sync", "doNotUseFerroxApi", 0, &O::doNotUseFerroxApi,
       "if set to true will not use the ferrox api to make changes."},
      {"sync", "dryRun", 0, &O::dryRun, "only show diff do not execute anything"},
      {"sync", "outputYaml", 0, &O::outputYaml, "generate reports as yaml rather than html"},
      {"sync", "outputJson", 0, &O::outputJson,
       "also write the plan and its outcomes as JSON beside the reports (docs/json-plan.md)"},
      {"sync", "skipConfirmation", 0, &O::skipConfirmation,
       "if set to true all confirmations by the operator will be skipped"},
      {"sync", "actionLevelConfirmation", 0, &O::actionLevelConfirmation,
       "if set to true all actions need to be confirmed individually"},
      {"sync", "allowDeleteAll", 0, &O::allowDeleteAll,
       "allow a run whose desired state is empty to delete every object of its kind"},
      {"sync", "detailedExitCode", 0, &O::detailedExitCode,
       "exit status 0 when nothing was planned, 2 when changes were planned but not all made "
       "(dry run, declined, skipped), 1 when a change failed"},
      {"sync", "noBrowser", 0, &O::noBrowser,
       "do not open the change report in the browser, print its path"},
      {"sync", "parallel", 0, &O::parallel,
       "run up to N changes of a phase at once (deletes, updates, creates, member updates stay "
       "in this order; default: the configuration key parallel, else 1, one after the other)"},
      {"sync mailbox", "doNotSendEmails", 0, &O::doNotSendEmails, kDoNotSendEmailsHelp},
      {"sync mailbox", "outputPasswords", 0, &O::outputPasswords,
       "whether passwords of new mailboxes should be written to a csv file"},
      {"sync mailbox", "mailServiceFile", 'f', &O::mailServiceFile, kMailServiceHelp, File},
      {"sync mailbox", "globalMailConfigFile", 0, &O::globalMailConfigFile, kGlobalMailConfigHelp,
       File},
      {"sync mailbox", "specialMailConfig", 0, &O::specialMailConfig,
       "The file with the special mail configuration", File},
      // The distribution-list and shared-mailbox kinds read every ".yaml" file of a folder.
      {"sync dbl", "fileName", 'f', &O::fileName,
       "The folder of yaml files to read the distribution list data from.", Folder, true},
      {"sync dbl", "globalMailConfigFile", 0, &O::globalMailConfigFile, kGlobalMailConfigHelp,
       File},
      {"sync kelgroup", "fileName", 'f', &O::fileName, "The file to load the group data from", File,
       true},
      {"sync smb", "fileName", 'f', &O::fileName,
       "The folder of yaml files to read the smb data from.", Folder, true},
      {"sync smb", "mailServiceFile", 0, &O::mailServiceFile, kMailServiceHelp, File},
      {"sync smb", "globalMailConfigFile", 0, &O::globalMailConfigFile, kGlobalMailConfigHelp,
       File},
      {"sync mailinglist", "fileName", 'f', &O::fileName, kMailinglistFileHelp, File, true},
      {"sync mailinglist", "sympaLocalOutputDir", 0, &O::sympaLocalOutputDir, kSympaOutputHelp,
       Folder},
      {"sync mailinglist", "sympaLocalTemplateDir", 0, &O::sympaLocalTemplateDir,
       "The local directory where the sympa template files are located", Folder},
      {"sync mailinglist", "sympaRemoteGeneratedFileDir", 0, &O::sympaRemoteGeneratedFileDir,
       "The directory on the remote server where the generated values should live"},
      {"sync mailinglist", "sympaRemoteFamilyConfigDir", 0, &O::sympaRemoteFamilyConfigDir,
       "The directory on the remote sympa server where the sympa family config can be found"},
      {"sync mailinglist-members", "fileName", 'f', &O::fileName, kMailinglistFileHelp, File, true},
      {"sync mailinglist-members", "mornaMembershipFileDir", 0, &O::mornaMembershipFileDir,
       "The directory to look for the morna membership list for sympa member generation", Folder},
      {"sync mailinglist-members", "sympaLocalOutputDir", 0, &O::sympaLocalOutputDir,
       kSympaOutputHelp, Folder},
      {"sync mailinglist-members", "tagsConfigFile", 0, &O::tagsConfigFile,
       "The file that contains the tag mapping", File},
      {"sync contact", "fileName", 'f', &O::fileName, "The yaml file to read the contacts from.",
       File, true},
      {"sync contact", "doNotBlockOnFerrox", 0, &O::doNotBlockOnFerrox, kDoNotBlockHelp},
      // Every inspection command prints in each of these forms.
      outputFormatOn("get"),
      outputFormatOn("describe"),
      {"get contact", "domain", 'd', &O::domain, "Filter the kel contacts on a single domain"},
      {"rehearse", "snapshot", 0, &O::rehearsalSnapshot,
       "rehearse on this snapshot (ferroxctl snapshot -o DIR) instead of a fresh one", Folder},
      {"rehearse", "keep", 0, &O::keepSandbox,
       "leave the sandbox running afterwards and print how to reach and stop it"},
      {"rehearse", "sandboxDir", 0, &O::sandboxDir,
       "the sandbox's folder (default: share/ferroxctl/sandbox beside the installed ferroxctl, "
       "or sandbox/ of the source tree it was built in)",
       Folder},
  });
  return table;
}

// Gives "-f, --fileName" when there is a short letter and "--dryRun" when there is none; a short
// name of 0 stands for none.
std::string OptionEntry::names() const {
  return shortName ? fmt::format("-{}, --{}", shortName, name) : fmt::format("--{}", name);
}

// Derived from the type of the field, so there is no separate flag to keep in step with it:
// fileName points to a string and needs a text, dryRun does not.
bool OptionEntry::takesValue() const {
  return std::holds_alternative<std::string OptionValues::*>(field);
}

// The placeholder for the option's value. It does not look at the type of the field, so it gives a
// word even for an option that takes no value; takesValue tells these apart.
std::string_view OptionEntry::valueName() const {
  switch (value) {
    case ValueKind::File:
      return "file";
    case ValueKind::Folder:
      return "folder";
    // Text leaves the switch for the shared return below. With no default branch, a compiler that
    // checks switches over enums can point out a new kind that has no word yet.
    case ValueKind::Text:
      break;
  }
  return "string";
}

// Compares the whole path exactly and knows nothing of aliases: "sync dbl" is found, "sync dbls"
// gives null. Words typed by a user go through findSubcommand instead. The empty path finds the
// root.
const CommandEntry* findCommand(std::string_view path) {
  const auto& table = commandTable();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const CommandEntry& c) { return c.path == path; });
  return it == table.end() ? nullptr : &*it;
}

// Tells groups from commands that do something. Only direct children are compared, which is
// enough, because a deeper command implies a row for each level above it.
bool hasSubcommands(const CommandEntry& command) {
  const auto& table = commandTable();
  return std::any_of(table.begin(), table.end(), [&](const CommandEntry& c) {
    return !c.path.empty() && c.parentPath() == command.path;
  });
}

}  // namespace ferroxctl

namespace ferroxctl {

// The direct children in table order, as pointers into the static table. Hidden commands such as
// "__complete" are among them, so a caller that shows the list to users has to filter these
// itself.
std::vector<const CommandEntry*> subcommandsOf(const CommandEntry& command) {
  std::vector<const CommandEntry*> subs;
  // Without the test for an empty path the root would appear among its own children, and a walk
  // down the tree would not come to an end.
  for (const auto& c : commandTable())
    if (!c.path.empty() && c.parentPath() == command.path) subs.push_back(&c);
  return subs;
}

// Resolves one typed word below `parent`, by name or alias and with letter case respected: "dbls"
// under "sync" gives "sync dbl". Rehearsals carry the same aliases, so "dbls" works under
// "rehearse sync" too. An unknown word gives null.
const CommandEntry* findSubcommand(const CommandEntry& parent, std::string_view word) {
  for (const CommandEntry* c : subcommandsOf(parent)) {
    // Name and aliases are checked command by command, so an alias of an earlier row would win
    // over the name of a later one. An alias must therefore differ from the names and aliases of
    // its siblings.
    if (c->name() == word) return c;
    if (std::find(c->aliases.begin(), c->aliases.end(), word) != c->aliases.end()) return c;
  }
  return nullptr;
}

// The command's own options come first, then the inherited ones, each part in table order. For
// "sync dbl" that is its two own rows, then the seven of the root, then the eleven of "sync". An
// option declared at both levels, like doNotBlockOnFerrox on "sync contact" and "sync", is listed
// twice with the own one first.
std::vector<const OptionEntry*> optionsOf(const CommandEntry& command) {
  std::vector<std::string_view> ancestors;
  // Climbs to the root and records each path above the command: "sync" and then the empty path for
  // "sync dbl". For the root the loop does not run, and its options count as its own.
  for (std::string_view path = command.path; !path.empty();) {
    // The result of findCommand is used without a check, so `command` must be an entry of the
    // table and its ancestors must be there as well.
    path = findCommand(path)->parentPath();
    ancestors.push_back(path);
  }
  std::vector<const OptionEntry*> mine, inherited;
  for (const auto& option : optionTable()) {
    // Whole paths are compared, not beginnings. A prefix test would hand the options of "sync
    // mailinglist" to "sync mailinglist-members" as well.
    if (option.command == command.path)
      mine.push_back(&option);
    else if (std::find(ancestors.begin(), ancestors.end(), option.command) != ancestors.end())
      inherited.push_back(&option);
  }
  mine.insert(mine.end(), inherited.begin(), inherited.end());
  return mine;
}

}  // namespace ferroxctl
