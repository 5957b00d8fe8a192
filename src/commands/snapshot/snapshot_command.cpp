/*
 * Takes a snapshot of the institution into a new folder. takeSnapshot checks the target, opens the
 * directory and, if configured, the account directory, has readInstitution collect everything in
 * memory, and then writes three files and a copy of ./data. Reading comes wholly before writing,
 * so connection and read errors leave the target untouched. The same time stamp and places go into
 * the files' header or provenance, which lets a reader tell what was copied and when.
 */
#include "commands/snapshot/snapshot_command.hpp"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "commands/command_context.hpp"
#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/snapshot/institution_snapshot.hpp"
#include "manager/group_manager.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/field_table.hpp"
#include "support/files.hpp"
#include "support/rfc3339.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl::snapshot {
namespace {

namespace fs = std::filesystem;

// The organisation's container is the one that holds its lists container.
std::string organisationContainer() {
  // Cuts off the first part of the name: "OU=Lists,OU=Org,DC=x" gives "OU=Org,DC=x". A value
  // without a comma is used whole.
  const std::string& lists = settings().adListsContainer;
  auto comma = lists.find(',');
  return comma == std::string::npos ? lists : lists.substr(comma + 1);
}

// The organisations' keys of the general mail configuration; none when the
// file is not there (its own command reports what is wrong with it).
std::vector<std::string> orgKeys(const std::string& file) {
  auto text = readFile(file);
  if (!text) return {};
  auto doc = yamlToJson(*text);
  if (!doc || !doc->is_array()) return {};
  std::vector<std::string> keys;
  // Items that are not mappings, and keys that are empty or not text, are passed over. The field
  // name matches in any letter case, but the value is kept as spelled.
  for (const auto& item : *doc) {
    if (!item.is_object()) continue;
    for (const auto& [key, value] : item.items())
      if (equalsIgnoringCase(key, "orgKey") && value.is_string() &&
          !value.get<std::string>().empty())
        keys.push_back(value.get<std::string>());
  }
  return keys;
}

Result<std::unique_ptr<DirectoryConnection>> accountDirectory(const ConfigStore& config,
                                                              CallLog& calls) {
  auto trusted = systemRootCAs();
  if (!trusted) return std::unexpected(trusted.error());
  return openDirectoryConnection({settings().kelLdapHost, settings().kelLdapPort, ""}, *trusted,
                                 config.get("ldapBindUser"), config.get("ldapBindPassword"), calls);
}

// A missing or empty folder passes; a plain file or a folder with content is refused, so a
// snapshot never mixes with older files. The calls take an error code and so report filesystem
// errors without throwing.
Result<void> refuseFullFolder(const std::string& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return {};
  if (!fs::is_directory(dir, ec)) return fail("{} is not a folder", dir);
  if (!fs::is_empty(dir, ec))
    return fail("{} is not empty: a snapshot goes into a new folder", dir);
  return {};
}

// `guests` tells an account directory that was not read from one that was read and held nothing;
// the entry count is 0 in both cases.
std::string provenance(const Places& places, const Institution& got, bool guests,
                       const std::string& takenAt, const std::string& peopleAddress) {
  fields::Json doc = fields::Json::object();
  doc["takenAt"] = takenAt;
  doc["directory"] = "ldaps://" + settings().adHost + ":" + settings().adPort;
  doc["organisation"] = places.organisation;
  doc["accountDirectory"] = guests ? "ldaps://" + settings().kelLdapHost + ":" +
                                         settings().kelLdapPort + " " + places.accountsBase
                                   : "not read (no ldapBindUser configured)";
  doc["people"] = peopleAddress;
  doc["directoryEntries"] = got.directory.size();
  doc["guestEntries"] = got.accounts.size();
  doc["peopleGroups"] = got.groups.size();
  doc["peopleUsers"] = got.users.size();
  doc["secrets"] = "none: passwords are neither read nor written";
  return jsonToYaml(doc);
}

Result<void> copyData(const std::string& dir, std::ostream& out) {
  std::error_code ec;
  // The path is relative to the working directory. A missing folder is told to the user but is not
  // an error.
  if (!fs::is_directory("data", ec)) {
    out << "No ./data folder here: the snapshot has none\n";
    return {};
  }
  fs::copy("data", fs::path(dir) / "data", fs::copy_options::recursive, ec);
  if (ec) return fail("copying ./data to {}/data: {}", dir, ec.message());
  return {};
}

}  // namespace

Result<void> snapshotCommand(CommandContext& ctx) {
  const std::string& dir = ctx.options.snapshotDir;
  if (dir.empty()) return fail("snapshot needs -o DIR, the new folder to write the snapshot to");
  return takeSnapshot(ctx, dir);
}

Result<void> takeSnapshot(CommandContext& ctx, const std::string& dir) {
  // Comes before any connection is opened, so an unusable target is reported without a long read
  // first.
  if (auto r = refuseFullFolder(dir); !r) return wrap(r.error(), "Failed to take snapshot: {}");

  // Read everything first, so a failed read leaves no half snapshot behind.
  auto ad = getAdConnection(ctx.config.get("adUsername"), ctx.config.get("adPassword"), ctx.calls);
  if (!ad) return wrap(ad.error(), "Failed to take snapshot: directory: {}");
  std::unique_ptr<DirectoryConnection> guests;
  // Without a bind user `guests` stays null, which readInstitution takes as leave to skip the
  // guests.
  if (!ctx.config.get("ldapBindUser").empty()) {
    auto conn = accountDirectory(ctx.config, ctx.calls);
    if (!conn) return wrap(conn.error(), "Failed to take snapshot: account directory: {}");
    guests = std::move(*conn);
  }
  auto people = getGroupManager(ctx);
  Places places{settings().adDirectoryRoot, organisationContainer(), settings().kelLdapBaseDn,
                orgKeys(ctx.options.globalMailConfigFile)};
  // Taken once, before reading, so the header and snapshot.yaml agree on the time.
  std::string takenAt = formatRfc3339(ctx.clock.now());
  // The result is checked only after both connections are closed, so a failed read closes them
  // too.
  auto got = readInstitution(**ad, guests.get(), *people, places, ctx.console.out());
  (*ad)->Close();
  if (guests) guests->Close();
  if (!got) return wrap(got.error(), "Failed to take snapshot: {}");

  std::string header = "Snapshot of " + settings().adHost + " and " + ctx.options.peopleAddress +
                       ", taken " + takenAt + " by ferroxctl snapshot (no secrets)";
  // The folder gets mode 0700 and the files 0600, which keeps the copied personal data to the
  // owner.
  if (auto r = makeDirectories(dir, 0700); !r)
    return wrap(r.error(), "Failed to take snapshot: {}");
  // All three texts are built here, before the first file is written.
  struct File {
    const char* name;
    std::string text;
  } files[] = {
      {"org.ldif", orgLdif(*got, header)},
      {"people.yaml", peopleYaml(*got, header)},
      {"snapshot.yaml",
       provenance(places, *got, guests != nullptr, takenAt, ctx.options.peopleAddress)},
  };
  // A failed write returns at once and leaves the files already written in place; the folder is
  // then no longer empty and would be refused by the next run.
  for (const auto& f : files)
    if (auto r = writeFileAtomically(dir + "/" + f.name, f.text, 0600); !r)
      return wrap(r.error(), "Failed to take snapshot: {}");
  if (auto r = copyData(dir, ctx.console.out()); !r)
    return wrap(r.error(), "Failed to take snapshot: {}");
  ctx.console.out() << "Snapshot written to " << dir << " (" << got->directory.size()
                    << " directory entries, " << got->accounts.size() << " guest entries, "
                    << got->groups.size() << " groups, " << got->users.size() << " users)\n";
  return {};
}

}  // namespace ferroxctl::snapshot
