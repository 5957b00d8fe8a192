#include "commands/contact/resource_differ.hpp"

#include "commands/utils/address_case.hpp"
#include "entity/records.hpp"
#include "support/exit.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl::contact {
namespace {

const entity::Contact& contactOf(const entity::ResourceData& record) {
  const auto* c = dynamic_cast<const entity::Contact*>(&record);
  if (!c) programmingError("action data of a contact should be of type entity.Contact");
  return *c;
}

}  // namespace

const std::vector<std::string>& updatePaths() {
  // The kind's paths, in their order: "MailBase.Email" matches the aliases
  // too, so an alias change is listed once for each of the two. The
  // visibility is compared as well, so a managed contact someone hid is
  // shown again.
  static const std::vector<std::string> paths{"MailBase.Email",
                                              "MailBase.EmailAliases",
                                              "MailBase.DisplayName",
                                              "KelFields.KelDescription",
                                              "GivenName",
                                              "FamilyName",
                                              "MailBase.Visibility"};
  return paths;
}

ResourceDiffer::ResourceDiffer() : paths(syncer::NewDiffResourceImpl(updatePaths())) {}

Result<syncer::Changelog> ResourceDiffer::Diff(const entity::ResourceData& current,
                                               const entity::ResourceData& should) {
  const auto& want = contactOf(should);
  // The existing contact with each address that differs in case alone
  // spelled as desired.
  entity::Contact seen = contactOf(current);
  spellAddressesAs(seen, want);
  return paths->Diff(seen, want);
}

}  // namespace ferroxctl::contact
