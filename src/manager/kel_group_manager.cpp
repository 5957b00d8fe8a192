/*
 * Lists groups from the directory but reads and changes single groups through the IAM web service.
 * Each IAM operation passes its answer straight to iamRead or iamChange, which turn a transport
 * failure or an unexpected status into the error the caller gets. The manager keeps no copy of a
 * group, so List shows a change only once the directory holds it. NewKelGroupManager opens both
 * connections first, so the manager it returns has both.
 */
#include "manager/kel_group_manager.hpp"

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/iam_answers.hpp"
#include "openapi/iam/client.hpp"
#include "openapi/iam/errors.hpp"
#include "openapi/iam/operations.hpp"
#include "support/console.hpp"

namespace ferroxctl {
namespace {

// One name fills three fields: a group named "morna-it" gets that text as KelName, Identifier and
// Cn. Absent members become an empty list and an absent GidNumber an empty text, so a caller
// cannot tell absent from empty. Targets are not carried over.
entity::AdKelGroup iamGroupToAdKelGroup(const iam::Group& g) {
  entity::AdKelGroup out;
  out.KelDescription = g.Description;
  out.KelName = g.Name;
  out.Members = g.Members.value_or(std::vector<std::string>{});
  out.Identifier = g.Name;
  out.Cn = g.Name;
  out.GidNumber = g.GidNumber.value_or("");
  return out;
}

}  // namespace

KelGroupManager::KelGroupManager(std::unique_ptr<DirectoryConnection> adClient,
                                 std::unique_ptr<iam::Client> iamClient, Console& console)
    : adClient(std::move(adClient)), iamClient(std::move(iamClient)), console(console) {}

// Defined here because the header only declares the two client classes, and unique_ptr needs the
// complete type to delete what it owns.
KelGroupManager::~KelGroupManager() = default;

Result<std::vector<entity::AdKelGroup>> KelGroupManager::List() {
  auto entries = adClient->Search({customGroupsContainer(), LdapScope::OneLevel,
                                   "(|(cn=morna-*)(cn=MORNA-*))", GeneralAdFields()});
  if (!entries) return std::unexpected(entries.error());
  std::vector<entity::AdKelGroup> groups;
  groups.reserve(entries->size());
  for (const auto& e : *entries) groups.push_back(ldapEntryToGroup(e));
  return groups;
}

Result<std::optional<entity::AdKelGroup>> KelGroupManager::Get(const std::string& groupIdentifier) {
  return iamRead<entity::AdKelGroup>(iam::Read2(*iamClient, groupIdentifier), "GetGroup",
                                     iamGroupToAdKelGroup);
}

Result<void> KelGroupManager::Create(const entity::KelGroup& data) {
  iam::Group group;
  group.Name = data.KelName;
  group.Description = data.KelDescription;
  // Without targets the field stays unset instead of holding an empty list.
  if (!data.Targets.empty()) group.Targets = data.Targets;
  group.Type = "Custom";
  return iamChange(iam::Create1(*iamClient, group), "Create Group");
}

Result<void> KelGroupManager::Update(const std::string& identifier, const entity::KelGroup& data) {
  iam::GroupUpdate update;
  update.Description = data.KelDescription;
  return iamChange(iam::UpdateGroup1(*iamClient, identifier, update), "Update Group");
}

Result<void> KelGroupManager::Delete(const std::string&) {
  console.err() << "We don't delete groups. We wait for recertification in the IAM and if we "
                   "don't need them we let run them out.\n";
  return {};
}

Result<void> KelGroupManager::AddMembers(const std::string& groupIdentifier,
                                         const std::vector<std::string>& usernames) {
  // Returns success before any request is built, so callers may pass a computed difference without
  // checking it for emptiness.
  if (usernames.empty()) return {};
  return iamChange(
      iam::UpdatePutGroupMembers2(*iamClient, groupIdentifier, "add_forgiving", usernames),
      "Add Members");
}

Result<void> KelGroupManager::RemoveMembers(const std::string& groupIdentifier,
                                            const std::vector<std::string>& usernames) {
  if (usernames.empty()) return {};
  return iamChange(iam::UpdatePutGroupMembers2(*iamClient, groupIdentifier, "del", usernames),
                   "Remove Members");
}

void KelGroupManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<KelGroupManager>> NewKelGroupManager(const std::string& adUsername,
                                                            const std::string& adPassword,
                                                            const std::string& iamUsername,
                                                            const std::string& iamPassword,
                                                            Console& console, CallLog& calls) {
  auto ad = getAdConnection(adUsername, adPassword, calls);
  if (!ad) return std::unexpected(ad.error());
  // If this fails, the directory connection opened above is destroyed together with `ad` on
  // return.
  auto iamClient = getIamApiClient(iamUsername, iamPassword, calls);
  if (!iamClient) return std::unexpected(iamClient.error());
  return std::make_unique<KelGroupManager>(std::move(*ad), std::move(*iamClient), console);
}

}  // namespace ferroxctl
