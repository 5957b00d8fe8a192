#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "openapi/iam/operations.hpp"
#include "support/error.hpp"

namespace ferroxctl::iam {

/// "Iam method <method> return error with status code <status> and message
/// <body>\n": an operation answered with a status it does not succeed with.
Error IamError(std::string_view method, long status, std::string_view body);

/// "Iam request failed with status <status> and message <body>\n": a
/// mailbox update that did not answer 200.
Error MailboxUpdateError(long status, std::string_view body);

/// Whether `name` stands in `acknowledged` as a whole name: not as a part of
/// a longer one ("jdoe" is not in "abc-jdoe" nor in "jdoe2"), while blanks,
/// commas, brackets, quotes or a sentence's full stop may surround it.
bool AcknowledgesName(std::string_view acknowledged, std::string_view name);

/// The outcome of a mailing-list member change: a status other than 202
/// fails with "Http error occurred with status code <status>\n"; with 202,
/// every name must be acknowledged (AcknowledgesName) in the audit trail's
/// "acknowledged" text, and the first that is not fails with "<name> could
/// not perform action <action> on <name> to mailing list <list>". A missing
/// audit trail acknowledges nothing.
Result<void> CheckMemberChange(const Answer<MailingListMemberChange>& answer,
                               const std::vector<std::string>& names, std::string_view action,
                               std::string_view list);

/// `text` with every occurrence of `secret` (as sent and as escaped inside a
/// JSON text) replaced by asterisks; `text` unchanged for an empty secret.
std::string maskSecret(std::string text, const std::string& secret);

}  // namespace ferroxctl::iam
