#include "commands/guest/guest_requests.hpp"

#include <grpcpp/client_context.h>

#include "support/settings.hpp"

namespace ferroxctl::guest {
namespace {

constexpr const char* kDescription = "Gast als Aktive(r) beim MORNA";

// Create and edit share these mailbox values, so a change here affects both; mail is forwarded to
// the guest's own address.
void setConfig(fx::MailboxConfigMessage& config, const GuestAccountData& g) {
  config.set_visibility(fx::VISIBLE);
  config.set_quota(fx::QUOTA_200_MB);
  config.set_forward(g.EmailAddress);
}

// Guest requests are always awaited, and fail with the guest commands' text.
FerroxWait awaited(FerroxWait wait) {
  wait.failureText = kGuestRequestFailure;
  return wait;
}

}  // namespace

// Kelid is not sent, even if the record has one.
fx::CreateGuestMessage createGuestMessage(const GuestAccountData& g) {
  fx::CreateGuestMessage m;
  m.set_first_name(g.FirstName);
  m.set_last_name(g.LastName);
  m.set_date_of_birth(g.DateOfBirth);
  *m.mutable_email() = getMailAddressMessage(g.EmailAddress);
  m.set_description(kDescription);
  m.set_start_date(g.StartDate);
  m.set_end_date(g.EndDate);
  m.set_host(settings().guestHost);
  m.set_notification(fx::GUEST_AND_TECHNICAL_CONTACT);
  setConfig(*m.mutable_config(), g);
  m.set_ldap_password(g.LDAPPassword);
  m.set_active_directory_password(g.ADPassword);
  return m;
}

// The record's dates are not sent, so a new EndDate in it has no effect here; renewGuestMessage
// carries that change.
fx::EditGuestMessage editGuestMessage(const GuestAccountData& g) {
  fx::EditGuestMessage m;
  m.set_kelid(g.Kelid);
  m.set_first_name(g.FirstName);
  m.set_last_name(g.LastName);
  *m.mutable_email() = getMailAddressMessage(g.EmailAddress);
  m.set_description(kDescription);
  setConfig(*m.mutable_config(), g);
  m.set_ldap_password(g.LDAPPassword);
  m.set_active_directory_password(g.ADPassword);
  return m;
}

fx::EditGuestMessage renewGuestMessage(const RenewGuestData& r) {
  fx::EditGuestMessage m;
  m.set_kelid(r.Kelid);
  m.set_end_date(r.ExpirationDate);
  return m;
}

Result<void> CreateGuestAccount(FerroxapiClient& client, const GuestAccountData& guest,
                                const FerroxWait& wait) {
  grpc::ClientContext ctx;
  return awaitRequest(client, client.CreateGuest(ctx, createGuestMessage(guest)), true,
                      awaited(wait));
}

Result<void> EditGuestAccount(FerroxapiClient& client, const GuestAccountData& guest,
                              const FerroxWait& wait) {
  grpc::ClientContext ctx;
  return awaitRequest(client, client.EditGuest(ctx, editGuestMessage(guest)), true, awaited(wait));
}

Result<void> renewGuestAccount(FerroxapiClient& client, const RenewGuestData& renewal,
                               const FerroxWait& wait) {
  grpc::ClientContext ctx;
  return awaitRequest(client, client.EditGuest(ctx, renewGuestMessage(renewal)), true,
                      awaited(wait));
}

}  // namespace ferroxctl::guest
