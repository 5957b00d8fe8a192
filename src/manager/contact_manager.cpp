/*
 * Reads contacts from the directory over LDAP and changes them through the provisioning service.
 * Creation and update look the contact up first, so a refused change is never sent; they then
 * build one message, and the service's answer goes to awaitRequest, which waits only if the
 * options ask for it. Because reads and changes take different routes, a change that is merely
 * queued does not show in a read yet.
 */
#include "manager/contact_manager.hpp"

#include <grpcpp/client_context.h>

#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/iam_answers.hpp"
#include "manager/ldap_escape.hpp"
#include "servis/morna/ferroxapi/client.hpp"

namespace ferroxctl {

ContactManager::ContactManager(std::unique_ptr<DirectoryConnection> adClient,
                               std::unique_ptr<FerroxapiClient> ferroxApiClient, Options options,
                               FerroxWait ferroxWait)
    : adClient(std::move(adClient)),
      ferroxApiClient(std::move(ferroxApiClient)),
      options_(options),
      ferroxWait(std::move(ferroxWait)) {}

// Defined here because the header only forward-declares DirectoryConnection, and unique_ptr needs
// the complete type to delete it.
ContactManager::~ContactManager() = default;

Result<std::optional<entity::AdContact>> ContactManager::GetContact(const std::string& email) {
  // Escaping keeps characters such as * and parentheses literal. Unescaped, an address of * would
  // match any mail value.
  auto found = searchContactsThroughLdap(*adClient, "(mail=" + escapeFilterValue(email) + ")");
  if (!found) return std::unexpected(found.error());
  // No match is an empty optional and not an error; of several matches the first is taken.
  if (found->empty()) return std::optional<entity::AdContact>();
  return std::optional<entity::AdContact>(std::move(found->front()));
}

Result<std::vector<entity::AdContact>> ContactManager::ListContactOnDomains(
    const std::vector<std::string>& domains) {
  // Joins one substring test per domain with OR: a.example and b.example give
  // (|(cn=*a.example*)(cn=*b.example*)). The asterisks are added outside the escaping so that they
  // stay wildcards. Without domains the filter is (|), which matches nothing.
  std::string filter = "(|";
  for (const auto& d : domains) filter += "(cn=*" + escapeFilterValue(d) + "*)";
  filter += ")";
  return searchContactsThroughLdap(*adClient, filter);
}

Result<std::vector<entity::AdContact>> ContactManager::List() {
  return searchContactsThroughLdap(*adClient, "(description=*managed by MORNA*)");
}

Result<std::vector<entity::AdDistributionList>> ContactManager::GetDistributionListsForContact(
    const entity::Contact& contact) {
  // Membership is recorded by distinguished name, so the address is turned into one first. The
  // escaping comes last because the name itself can hold characters that are special in a filter.
  return searchMailingListThroughLdap(
      *adClient, "(member=" + escapeFilterValue(contactDn(contact.Email)) + ")");
}

namespace {

// The fields a creation and an edit both carry, from the desired contact.
template <class Message>
void setNames(Message& m, const entity::Contact& contact) {
  m.set_display_name(contact.DisplayName);
  m.set_last_name(contact.FamilyName);
  m.set_first_name(contact.GivenName);
  // A contact has two descriptions; the service gets KelDescription, not the one in ResourceBase.
  m.set_description(contact.KelDescription);
  // The cast relies on both enumerations using the same numbers, so a value changed in one must
  // change in the other.
  m.set_visible(static_cast<fx::VisibilityStatus>(contact.Visibility));
}

}  // namespace

Result<void> ContactManager::CreateContact(grpc::ClientContext& ctx,
                                           const entity::Contact& contact) {
  auto existing = GetContact(contact.Email);
  // A failed lookup also stops the creation, since it leaves open whether the address is taken.
  if (!existing) return std::unexpected(existing.error());
  if (*existing)
    return fail("Contact for this email address already exists and can not be created.\n");
  fx::CreateContactMessage request;
  setNames(request, contact);
  *request.mutable_email() = getMailAddressMessage(contact.Email);
  for (const auto& m : getMailAddressMessages(contact.EmailAliases))
    *request.add_internal_aliases() = m;
  return awaitRequest(*ferroxApiClient, ferroxApiClient->CreateContact(ctx, request),
                      options_.BlockOnFerroxRequests, ferroxWait);
}

Result<void> ContactManager::UpdateContact(grpc::ClientContext& ctx, const std::string& email,
                                           const entity::Contact& contact) {
  // Looks up the old address; contact.Email may hold a new one. The message carries both, so a
  // change of address is an edit and not a deletion plus a creation.
  auto current = GetContact(email);
  if (!current) return std::unexpected(current.error());
  if (!*current)
    return fail("Contact with email address {} does not exist, so it can not be updated.\n", email);
  fx::EditContactMessage request;
  // The contact as the directory spells its address; `email` may differ in case.
  *request.mutable_current_email() = getMailAddressMessage((*current)->Email);
  // The names are set whether or not they changed, so the caller must pass the complete desired
  // contact.
  setNames(request, contact);
  *request.mutable_new_email() = getMailAddressMessage(contact.Email);
  // An alias spelled otherwise is the same alias: adding and removing it
  // would lose it.
  for (const auto& m :
       getMailAddressMessages(addressesMissingFrom(contact.EmailAliases, (*current)->EmailAliases)))
    *request.add_internal_aliases_to_add() = m;
  // The same comparison with the sides exchanged. If the directory has aliases a and b and the
  // contact wants b and c, then c is added above and a is removed here.
  for (const auto& m :
       getMailAddressMessages(addressesMissingFrom((*current)->EmailAliases, contact.EmailAliases)))
    *request.add_internal_aliases_to_remove() = m;
  return awaitRequest(*ferroxApiClient, ferroxApiClient->EditContact(ctx, request),
                      options_.BlockOnFerroxRequests, ferroxWait);
}

Result<void> ContactManager::DeleteContact(grpc::ClientContext& ctx, const std::string& email) {
  // Unlike creation and update, this does not consult the directory, so an unknown address is left
  // for the service to answer.
  fx::DeleteContactMessage request;
  *request.mutable_email() = getMailAddressMessage(email);
  return awaitRequest(*ferroxApiClient, ferroxApiClient->DeleteContact(ctx, request),
                      options_.BlockOnFerroxRequests, ferroxWait);
}

// Creation and update read the directory too, so call this after the last of them.
void ContactManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<ContactManager>> NewContactManager(const std::string& adUsername,
                                                          const std::string& adPassword,
                                                          Options options, FerroxWait ferroxWait,
                                                          CallLog& calls) {
  // The directory comes first, so its error hides one from the provisioning address. If the second
  // step fails, the connection opened here is released on return.
  auto ad = getAdConnection(adUsername, adPassword, calls);
  if (!ad) return std::unexpected(ad.error());
  auto ferrox = manager::getFerroxClient(calls);
  if (!ferrox) return std::unexpected(ferrox.error());
  return std::make_unique<ContactManager>(std::move(*ad), std::move(*ferrox), options,
                                          std::move(ferroxWait));
}

}  // namespace ferroxctl
