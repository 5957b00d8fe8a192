/*
 * Derives a list's Sympa settings from its definition and gathers what the server script needs.
 * processMailingListData resolves owners and moderators through the lookup, then writes general
 * defaults into the same object and lays the values of the list's type over them.
 * generateSympaCommandInfo reads import paths that this step fills in, so the lists have to be
 * processed first. Its result can pass checkScriptValues only after the caller has added the
 * directories, because empty values are refused.
 */
#include "commands/sympa/sympa_lists.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace ferroxctl::sympa {
namespace {

// Without an '@', find returns npos and the whole address comes back, while domainPart returns an
// empty string for the same input.
std::string localPart(const std::string& address) { return address.substr(0, address.find('@')); }

std::string domainPart(const std::string& address) {
  auto at = address.find('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

std::string sendScenario(const std::string& sendSetup) {
  if (sendSetup == "public") return "public_nobcc";
  if (sendSetup == "moderatedForNonSubscribers") return "privateoreditorkey";
  if (sendSetup == "moderated") return "editorkeyonly";
  return {};  // the loader admits no other value
}

// Leaves the add and delete rights alone: they stay as they were unless the import or
// internalSympaManaged branch sets them. Has to run before setNewsletter, which overwrites five of
// these values.
void setDefaults(MailingListData& l) {
  l.SympaListLang = "de";
  l.SympaViewList = "intranet";
  l.SympaViewListInfo = "conceal";
  l.SympaWhoCanSubscribe = "closed";
  l.SympaWhoCanUnsubscribe = "closed";
  l.SympaWhoCanInviteSubscribers = "closed";
  l.SympaWhoCanReviewSubscribers = "owner";
  l.SympaArchiveEnabled = "on";
  l.SympaArchiveWebAccess = "private";
  l.SympaArchiveMailCommandsAccess = "owner";
}

// `subscribing` sets both directions, joining and leaving. Archive and review settings keep their
// defaults.
void setNewsletter(MailingListData& l, const char* subscribing) {
  l.SympaWhoCanSubscribe = subscribing;
  l.SympaWhoCanUnsubscribe = subscribing;
  l.SympaWhoCanInviteSubscribers = "private";
  l.SympaViewList = "noconceal";
  l.SympaViewListInfo = "open";
}

Result<void> setImport(const SympaDirs& dirs, MailingListData& l) {
  const std::string fileName = l.Address + "-subscribers";
  // Any other generation mode skips the check, so a missing local file goes unnoticed here.
  if (l.FileGeneration == "scripted") {
    const std::string local = joinPath({dirs.localOutputDir, "subscribers-list", fileName});
    struct stat st {};
    // Only a missing file fails; any other trouble shows when the script runs.
    if (stat(local.c_str(), &st) != 0 && errno == ENOENT)
      return fail(
          "You have specified an import for the mailing list: {} but the file at path {} does "
          "not exist.\n",
          l.Address, local);
  }
  // The file name is the same as in the local output directory; only the base directory differs.
  l.SympaImportMemberFilePath = joinPath({dirs.remoteGeneratedDir, "subscribers-list", fileName});
  l.SympaWhoCanAddSubscribers = "closed";
  l.SympaWhoCanDeleteSubscribers = "closed";
  return {};
}

// Compares raw bytes without regard to locale, so every byte of a non-ASCII character is refused.
bool scriptSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._+-@/").find(c) != std::string_view::npos;
}

}  // namespace

// Works in two passes: first the entries of the role are flattened to user names, then each
// distinct name is looked up. One failing lookup fails the whole role.
Result<std::vector<SympaPerson>> resolvePermissionsToSympaPerson(
    PersonLookup& lookup, const std::vector<MailingListPermission>& permissions,
    const std::string& role) {
  std::vector<std::string> usernames;
  for (const auto& p : permissions) {
    if (p.Role != role) continue;
    // Any type other than "group" is taken as a user name.
    if (p.Type == "group") {
      auto members = lookup.groupMembers(p.Identifier, true);
      if (!members) return std::unexpected(members.error());
      usernames.insert(usernames.end(), members->begin(), members->end());
    } else {
      usernames.push_back(p.Identifier);
    }
  }
  std::vector<SympaPerson> persons;
  std::vector<std::string> seen;
  for (const auto& name : usernames) {
    // Tested before the lookup, so a repeated name costs no second query. The names ann, bob, ann,
    // cid give ann, bob, cid.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    auto user = lookup.user(name);
    if (!user) return std::unexpected(user.error());
    if (user->email().empty())
      return fail(
          "Query for user {} did not return an email address, users without email addresses can "
          "not be given privs on Sympa.",
          name);
    persons.push_back(
        SympaPerson{user->given_name() + " " + user->family_name(), user->email(), 1});
  }
  return persons;
}

// Both roles are resolved before the list is touched, so a lookup error leaves it unchanged. A
// failing import check comes later, when the permissions are already gone, so the list must be
// built anew for another try.
Result<void> processMailingListData(PersonLookup& lookup, const SympaDirs& dirs,
                                    MailingListData& l) {
  auto owners = resolvePermissionsToSympaPerson(lookup, l.Permissions, "owner");
  if (!owners) return std::unexpected(owners.error());
  // An owner entry may exist and still give nobody, as with a group that has no members.
  if (owners->empty())
    return fail(
        "Each Sympa Mailing List needs to have at least one owner but {} does not have one\n",
        l.Address);
  auto moderators = resolvePermissionsToSympaPerson(lookup, l.Permissions, "moderator");
  if (!moderators) return std::unexpected(moderators.error());
  l.SympaMailingListOwners = std::move(*owners);
  l.SympaMailingListModerators = std::move(*moderators);
  l.Permissions.clear();

  l.SympaStatus = "open";
  l.SympaListname = localPart(l.Address);
  l.SympaRobot = domainPart(l.Address);
  l.SympaSendSetup = sendScenario(l.SendSetup);
  setDefaults(l);
  // Import types end here; their add and delete rights come from setImport.
  if (isImportType(l.Type)) return setImport(dirs, l);
  if (l.Type == kNewsletterPublic) setNewsletter(l, "open");
  if (l.Type == kNewsletterSwitch) setNewsletter(l, "auth");
  if (l.Type == kInternalSympaManaged) {
    l.SympaWhoCanAddSubscribers = "owner";
    l.SympaWhoCanDeleteSubscribers = "owner";
  }
  return {};
}

// ListsToUpdateCache and SubscriberFilesToCheck grow together, so equal positions belong to the
// same list.
SympaCommandInfo generateSympaCommandInfo(const std::vector<MailingListData>& lists) {
  SympaCommandInfo info;
  for (const auto& l : lists) {
    std::string domain = domainPart(l.Address);
    if (std::find(info.Domains.begin(), info.Domains.end(), domain) == info.Domains.end())
      info.Domains.push_back(std::move(domain));
    if (isImportType(l.Type)) {
      info.ListsToUpdateCache.push_back(l.Address);
      info.SubscriberFilesToCheck.push_back(l.SympaImportMemberFilePath);
    }
  }
  return info;
}

Result<void> checkScriptValues(const SympaCommandInfo& info) {
  auto check = [](std::string_view what, const std::string& v) -> Result<void> {
    // An empty string has no bad character, hence the separate test for it.
    auto bad = std::find_if_not(v.begin(), v.end(), scriptSafe);
    if (v.empty() || bad != v.end())
      return fail(
          "{} {:?} can not be handed to the list server's script: only letters, digits and "
          "\"._+-@/\" are allowed",
          what, v);
    return {};
  };
  // Holds pointers into `info`, not copies. The order here and in the loops below decides which
  // bad value is reported first.
  std::vector<std::pair<std::string_view, const std::string*>> values = {
      {"the remote family directory", &info.FamiliesConfigDir},
      {"the remote generated file directory", &info.MornaDataDir},
      {"the local output directory", &info.LocalOutputDir},
      {"the local template directory", &info.LocalTemplateDir},
  };
  for (const auto& d : info.Domains) values.emplace_back("the list domain", &d);
  for (const auto& a : info.ListsToUpdateCache) values.emplace_back("the list address", &a);
  for (const auto& p : info.SubscriberFilesToCheck)
    values.emplace_back("the membership file path", &p);
  for (const auto& [what, v] : values)
    if (auto ok = check(what, *v); !ok) return ok;
  return {};
}

std::string joinPath(const std::vector<std::string>& elements) {
  std::string joined;
  for (const auto& e : elements) {
    // Skipping empty elements keeps {"", "a"} relative: it gives "a", not "/a".
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  if (joined.empty()) return {};
  const bool rooted = joined.front() == '/';
  // These views point into `joined`, which must not change from here on.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // "./out/../up/x" drops "out" again and gives "up/x". With nothing left to drop, a rooted path
    // ignores "..", so "/../x" becomes "/x", while a relative one keeps it, as in "../x".
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // Elements that cancel out give ".", whereas input made only of empty elements has already
  // returned an empty string.
  return out.empty() ? "." : out;
}

}  // namespace ferroxctl::sympa
