#pragma once

// The provisioning requests of the guest commands.

#include "commands/guest/guest_data.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/error.hpp"

namespace ferroxctl::guest {

/// The failure text of a guest request the provisioning service ends in ERROR.
inline constexpr const char* kGuestRequestFailure = "Error adding users to group\n";

/// A new guest: the record's names, dates, split address and passwords, and
/// the fixed description, host, notification and mailbox settings.
fx::CreateGuestMessage createGuestMessage(const GuestAccountData& guest);
/// An existing guest (`Kelid`): names, split address, description, mailbox
/// settings and passwords; display name, phone and end date left unset.
fx::EditGuestMessage editGuestMessage(const GuestAccountData& guest);
/// A renewal: only the account name and the new end date.
fx::EditGuestMessage renewGuestMessage(const RenewGuestData& renewal);

/// Sends the request and waits until the service has carried it out; a call
/// error is returned, an ERROR outcome is kGuestRequestFailure.
Result<void> CreateGuestAccount(FerroxapiClient& client, const GuestAccountData& guest,
                                const FerroxWait& wait);
Result<void> EditGuestAccount(FerroxapiClient& client, const GuestAccountData& guest,
                              const FerroxWait& wait);
Result<void> renewGuestAccount(FerroxapiClient& client, const RenewGuestData& renewal,
                               const FerroxWait& wait);

}  // namespace ferroxctl::guest
