#include "commands/importer/import_resources.hpp"

#include <fmt/format.h>
#include <grpcpp/client_context.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>

#include "client-auth/authenticated_context.hpp"
#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/utils/mail_config.hpp"
#include "commands/utils/yaml_folder.hpp"
#include "entity/records.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/resources/client.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "support/unicode_text.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::importer {
namespace {

namespace rr = rud::resources;

constexpr const char* kAuditMessage = "Automatically created by yaml import script";

// Group names are expected without "groups/", since the prefix is added here. The role is the full
// path, which differs between resource types.
void addGroupPermissions(rr::Resource& r, const std::vector<std::string>& groups,
                         const std::string& role) {
  for (const auto& g : groups) {
    auto* p = r.add_permissions();
    p->set_principal_name("groups/" + g);
    p->set_principal_type(rr::ResourcePermission::GROUP);
    p->set_resource_role(role);
  }
}

// The global and the per-service configuration use the same message type, so both loaders fill it
// here; the global one then adds two more fields.
void fillMailService(rr::MailServiceResource& m, const MailServiceConfig& c) {
  m.set_org_prefix(c.OrgKey);
  m.set_mailbox_quota(quotaOf(c.MailboxQuota));
  m.set_shared_mailbox_quota(quotaOf(c.SharedMailboxQuota));
  for (const auto& d : c.Domains) {
    // The new element belongs to `m`; the pointer just gives access to fill it in place.
    auto* info = m.add_domains();
    info->set_domain(d.Domain);
    info->set_prestige_alias(d.PrestigeAlias);
    for (const auto& a : d.AliasDomains) info->add_alias_domains(a);
    info->set_primary_mail_priority(static_cast<std::int32_t>(d.PrimaryMailPriority));
  }
}

// Sets what the resource types have in common. The owner group comes without its prefix, as in
// addGroupPermissions; the caller adds permissions and the type-specific part.
rr::Resource base(rr::ResourceType type, const std::string& ownerGroup,
                  const std::string& displayName, const std::string& description) {
  rr::Resource r;
  r.set_resource_type(type);
  r.set_owner_group("groups/" + ownerGroup);
  r.set_display_name(displayName);
  r.set_description(description);
  return r;
}

// Gives the whole folder or an error: records collected before a failed read are dropped with the
// local vector.
template <typename T>
Result<std::vector<T>> readFolder(const std::string& folder) {
  std::vector<T> all;
  auto read = readYamlRecordsFolder<T>(folder, [&](T&& r) { all.push_back(std::move(r)); });
  if (!read) return std::unexpected(read.error());
  return all;
}

// Appends without clearing, which suits the newly made messages of the loaders; filling a field
// twice would repeat its entries.
void copy(google::protobuf::RepeatedPtrField<std::string>* to,
          const std::vector<std::string>& from) {
  for (const auto& s : from) to->Add()->assign(s);
}

}  // namespace

const fields::Table& EidPermission::Fields() {
  using S = EidPermission;
  // The table is built on the first call and lives until the program ends, so handing out a
  // reference is fine. Each entry pairs the member's name with its YAML key.
  static const fields::Table t{"EidPermission",
                               {
                                   fields::value<&S::Identifier>("Identifier", "identifier"),
                                   fields::value<&S::Role>("Role", "role"),
                                   fields::value<&S::Type>("Type", "type"),
                               }};
  return t;
}

const fields::Table& KelIam::Fields() {
  using S = KelIam;
  // The permissions are a list of nested records, each with an identifier, role and type, where
  // the other two entries are plain values.
  static const fields::Table t{
      "KelIam",
      {
          fields::value<&S::DisplayName>("DisplayName", "displayName"),
          fields::value<&S::OwnerGroup>("OwnerGroup", "ownerGroup"),
          fields::recordList<&S::Permissions>("Permissions", "permissions"),
      }};
  return t;
}

const fields::Table& MailSpecial::Fields() {
  using S = MailSpecial;
  // A new member needs an entry here to be read from YAML, and a matching setter call in
  // loadMailSpecialResource to reach the service.
  static const fields::Table t{"MailSpecial",
                               {
                                   fields::value<&S::DisplayName>("DisplayName", "displayName"),
                                   fields::value<&S::OwnerGroup>("OwnerGroup", "ownerGroup"),
                                   fields::value<&S::Account>("Account", "account"),
                                   fields::value<&S::PrestigeName>("PrestigeName", "prestigeName"),
                                   fields::value<&S::Quota>("Quota", "quota"),
                                   fields::value<&S::Aliases>("Aliases", "aliases"),
                                   fields::value<&S::PrimaryEmail>("PrimaryEmail", "primaryEmail"),
                                   fields::value<&S::HiddenInKelAddressBook>(
                                       "HiddenInKelAddressBook", "hiddenInKelAddressBook"),
                               }};
  return t;
}

// The service takes fixed sizes rather than a number. Values without a case of their own become 1
// GB: 10 gives GB_10, while 0, 1 and 20 give GB_1.
rr::MailboxQuota quotaOf(std::int64_t gigabytes) {
  switch (gigabytes) {
    case 5:
      return rr::GB_5;
    case 10:
      return rr::GB_10;
    case 15:
      return rr::GB_15;
    default:
      return rr::GB_1;
  }
}

// Replaces an empty description and lengthens one below 8 bytes. With the prefixes for
// distribution lists, "Staff" (5) becomes "Mailing List: Staff", while "Helpdesk" (8) is kept. The
// prefixes that the loaders pass are longer than 8 bytes themselves, so the result reaches that
// length in either case.
std::string defaultDescription(const std::string& description, const std::string& displayName,
                               const std::string& forEmpty, const std::string& forShort) {
  if (description.empty()) return forEmpty + displayName;
  if (description.size() < 8) return forShort + description;
  return description;
}

Result<Resources> loadMailGlobalResources(const std::string& filename) {
  auto configs = ReadGeneralMailConfigFromYaml(filename);
  if (!configs) return std::unexpected(configs.error());
  Resources out;
  for (const auto& c : *configs) {
    // The owner comes from the settings, as the configuration names groups that may apply it but
    // no owner group for the resource.
    auto r = base(rr::MAIL_GLOBAL, settings().importOwnerGroup,
                  c.DisplayNameSuffix + " Global Mail Configuration",
                  "Specifies global mail settings for " + c.DisplayNameSuffix);
    addGroupPermissions(r, c.MemberGroups, "resourcetypes/1/roles/applies");
    auto* m = r.mutable_mail_global();
    // Fills the part shared with the mail services; the owner of shared mailboxes and the name
    // suffix exist for the global configuration alone.
    fillMailService(*m, c);
    m->set_shared_mailbox_owner(c.SharedMailboxOwner);
    m->set_display_name_suffix(c.DisplayNameSuffix);
    out.push_back(std::move(r));
  }
  return out;
}

// One file can hold several services, and each becomes a resource of its own, in file order. As
// with the global configuration, the owner is taken from the settings.
Result<Resources> loadMailServiceResource(const std::string& filename) {
  auto configs = LoadMailServiceConfig(filename);
  if (!configs) return std::unexpected(configs.error());
  Resources out;
  for (const auto& c : *configs) {
    auto r = base(rr::MAIL_SERVICE, settings().importOwnerGroup, c.DisplayName,
                  "Specifies configuration for " + c.DisplayName);
    addGroupPermissions(r, c.MemberGroups, "resourcetypes/2/roles/applies");
    fillMailService(*r.mutable_mail_service(), c);
    out.push_back(std::move(r));
  }
  return out;
}

// Takes a folder instead of a single file. Owner and members come from each list's own record,
// unlike the mail configurations above.
Result<Resources> loadDblResource(const std::string& folder) {
  auto lists = readFolder<entity::DistributionList>(folder);
  if (!lists) return std::unexpected(lists.error());
  Resources out;
  for (const auto& l : *lists) {
    auto r = base(
        rr::MAIL_DISTRIBUTION_LIST, l.OwnerGroup, l.DisplayName,
        defaultDescription(l.Description, l.DisplayName, "Mailing List for ", "Mailing List: "));
    addGroupPermissions(r, l.MemberGroups, "resourcetypes/3/roles/member");
    auto* d = r.mutable_mail_distribution_list();
    // The message holds 32 bits, so an identifier has to stay within 2147483647.
    d->set_identifier(static_cast<std::int32_t>(l.Identifier));
    d->set_email(l.Email);
    copy(d->mutable_email_aliases(), l.EmailAliases);
    d->set_org_prefix(l.OrgKey);
    // Anything other than the one named list type is treated as a list of group members.
    d->set_dbl_type(l.ListType == entity::kListTypeUseSmbs
                        ? rr::MailDistributionListResource::USE_GROUP_CONTACTS
                        : rr::MailDistributionListResource::GROUP_MEMBERS);
    copy(d->mutable_kel_ad_member_emails(), l.MemberEmails);
    out.push_back(std::move(r));
  }
  return out;
}

// Follows the same steps as the distribution lists, with its own role path and description
// prefixes, and without a list type or member addresses.
Result<Resources> loadSmbResource(const std::string& folder) {
  auto boxes = readFolder<entity::SharedMailbox>(folder);
  if (!boxes) return std::unexpected(boxes.error());
  Resources out;
  for (const auto& b : *boxes) {
    auto r = base(rr::MAIL_SHARED_MAILBOX, b.OwnerGroup, b.DisplayName,
                  defaultDescription(b.Description, b.DisplayName, "Shared Mailbox for ",
                                     "Shared Mailbox: "));
    addGroupPermissions(r, b.MemberGroups, "resourcetypes/4/roles/member");
    auto* d = r.mutable_mail_shared_mailbox();
    d->set_identifier(static_cast<std::int32_t>(b.Identifier));
    d->set_email(b.Email);
    copy(d->mutable_email_aliases(), b.EmailAliases);
    d->set_org_prefix(b.OrgKey);
    out.push_back(std::move(r));
  }
  return out;
}

Result<Resources> loadContactResource(const std::string& filename) {
  auto contacts = readYamlRecordsFile<entity::Contact>(filename);
  if (!contacts) return std::unexpected(contacts.error());
  Resources out;
  for (const auto& c : *contacts) {
    auto displayName = fmt::format("{} - {} ({})", c.ShortName, c.FullName, upperUnicode(c.OrgKey));
    auto r = base(rr::MAIL_CONTACT, c.OwnerGroup, displayName,
                  defaultDescription(c.Description, displayName, "Contact resource for ",
                                     "Contact resource: "));
    auto* d = r.mutable_mail_contact();
    d->set_email(c.Email);
    copy(d->mutable_email_aliases(), c.EmailAliases);
    d->set_short_name(c.ShortName);
    d->set_full_name(c.FullName);
    d->set_org_prefix(c.OrgKey);
    out.push_back(std::move(r));
  }
  return out;
}

// Users are looked up through the passed function, so loading can run without a real user
// directory. It is called for permissions of type "user" and not for groups.
Result<Resources> loadKelIamGroupResource(const std::string& filename, const UserResolver& users) {
  auto groups = readYamlRecordsFile<KelIam>(filename);
  if (!groups) return std::unexpected(groups.error());
  Resources out;
  for (const auto& g : *groups) {
    auto r = base(rr::KEL_IAM_GROUP, g.OwnerGroup, g.DisplayName, "Config for " + g.DisplayName);
    for (const auto& p : g.Permissions) {
      auto* perm = r.add_permissions();
      perm->set_resource_role("resourcetypes/6/roles/" + p.Role);
      // The comparison is exact: "User", an empty type or any other text takes the group branch.
      if (p.Type == "user") {
        // The service names persons "users/<id>"; a group-style name would be
        // refused or point at the wrong principal.
        auto name = users(p.Identifier);
        // One unresolved user ends the load, so no group is created with part of its permissions
        // missing; the message names file, group and user.
        if (!name)
          return fail("{}: {}: user {} could not be resolved: {}", filename, g.DisplayName,
                      p.Identifier, name.error().message);
        perm->set_principal_type(rr::ResourcePermission::USER);
        perm->set_principal_name(*name);
      } else {
        perm->set_principal_type(rr::ResourcePermission::GROUP);
        perm->set_principal_name("groups/" + p.Identifier);
      }
    }
    // Accessing the mutable part marks it as present, even though it has no values to set; without
    // this call the resource would lack its type-specific part.
    r.mutable_kel_iam_group();
    out.push_back(std::move(r));
  }
  return out;
}

// The owner group comes from each record and no permissions are added. The quota is passed on as a
// plain number, without the mapping of quotaOf.
Result<Resources> loadMailSpecialResource(const std::string& filename) {
  auto specials = readYamlRecordsFile<MailSpecial>(filename);
  if (!specials) return std::unexpected(specials.error());
  Resources out;
  for (const auto& s : *specials) {
    auto r = base(rr::MAIL_SPECIAL_USER_CONFIGURATION, s.OwnerGroup, s.DisplayName,
                  "Resource for " + s.DisplayName);
    auto* d = r.mutable_mail_special_user_configuration();
    d->set_prestige_name(s.PrestigeName);
    d->set_account(s.Account);
    d->set_quota(static_cast<std::int32_t>(s.Quota));
    d->set_primary_email_address(s.PrimaryEmail);
    copy(d->mutable_email_aliases(), s.Aliases);
    d->set_hidden_in_kel_address_book(s.HiddenInKelAddressBook);
    out.push_back(std::move(r));
  }
  return out;
}

// The order of the loaders is the order in which resources are created and numbered later,
// starting with the mail configurations.
Result<Resources> loadResourcesWithPermissions(const std::string& root, const UserResolver& users) {
  // Joins the fixed relative paths to `root`, so the folder layout below it has to match the paths
  // listed here.
  auto at = [&](const char* path) { return (std::filesystem::path(root) / path).string(); };
  const std::vector<std::function<Result<Resources>()>> loaders = {
      [&] { return loadMailGlobalResources(at("data/mail-general-config.yaml")); },
      [&] { return loadMailServiceResource(at("data/mail-service.yaml")); },
      [&] { return loadDblResource(at("data/distribution-lists")); },
      [&] { return loadSmbResource(at("data/smb")); },
      [&] { return loadContactResource(at("data/contact/all.yaml")); },
      [&] { return loadKelIamGroupResource(at("data/kel-groups-full-spec.yaml"), users); },
      [&] { return loadMailSpecialResource(at("data/mail-special-snowflakes-full-spec.yaml")); },
  };
  Resources all;
  for (const auto& load : loaders) {
    // Stops at the first error; what earlier loaders returned is discarded and later ones do not
    // run.
    auto some = load();
    if (!some) return std::unexpected(some.error());
    // Moves the messages over, since `some` is not used again.
    std::move(some->begin(), some->end(), std::back_inserter(all));
  }
  return all;
}

// Tries each resource once, even after failures, and does not undo those already created. An empty
// list makes no call and succeeds.
Result<void> createResources(ResourcesClient& client, const CallContexts& contexts,
                             const Resources& resources, Console& console) {
  std::vector<std::string> failures;
  const auto n = resources.size();
  for (std::size_t i = 0; i < n; ++i) {
    rr::CreateResourceRequest request;
    *request.mutable_resource() = resources[i];
    request.set_audit_message(kAuditMessage);
    // A new context for each call, because gRPC does not allow one to be reused.
    auto context = contexts();
    auto created = client.CreateResource(*context, request);
    if (created) {
      // Counts from 1, so the last of three resources shows [3/3]; name and type are those the
      // service returned.
      console.out() << fmt::format("[{}/{}] Resource with name {} was created (resourcetype {})\n",
                                   i + 1, n, created->name(),
                                   rr::ResourceType_Name(created->resource_type()));
    } else {
      console.out() << fmt::format("[{}/{}] Resource could not be created because of: {}\n", i + 1,
                                   n, created.error().message);
      // Kept for the final error in addition to the progress line. The owner group already carries
      // its prefix here, as in "groups/staff".
      failures.push_back(fmt::format("Failed to create resource for group {} because of: {}\n",
                                     resources[i].owner_group(), created.error().message));
    }
  }
  // The command fails if even one resource did, with the collected messages in the order of the
  // attempts.
  if (!failures.empty()) return fail("Errors occurred: [{}]\n", fmt::join(failures, " "));
  return {};
}

Result<void> importResourcesCommand(CommandContext& ctx) {
  auto client = NewResourcesClient(ctx.options.resourcesAddress, ctx.options.insecure, ctx.calls);
  if (!client) return std::unexpected(client.error());
  ctx.console.out() << "This command will create resources based on the yaml files. Do you want "
                       "to proceed?[y]\n";
  std::string answer;
  if (!ctx.console.readLine(answer) || !(answer == "y" || answer == "y\r")) {
    ctx.console.out() << "Skipped\n";
    return {};
  }
  auto people = getUserManager(ctx);
  UserResolver users = [&](const std::string& account) -> Result<std::string> {
    auto user = people->GetUserByUsername(account);
    if (!user) return std::unexpected(user.error());
    return user->name();
  };
  auto resources = loadResourcesWithPermissions(".", users);
  if (!resources) return std::unexpected(resources.error());
  ctx.clock.sleep(std::chrono::seconds(5));
  return createResources(**client, AuthenticatedContexts(ctx.console), *resources, ctx.console);
}

}  // namespace ferroxctl::importer
