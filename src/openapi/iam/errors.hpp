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

/// The outcome of a mailing-list member change: a status other than 202
/// fails with "Http error occurred with status code <status>\n"; with 202,
/// every name must occur in the audit trail's "acknowledged" text, and the
/// first that does not fails with "<name> could not perform action <action>
/// on <name> to mailing list <list>".
Result<void> CheckMemberChange(const Answer<MailingListMemberChange>& answer,
                               const std::vector<std::string>& names, std::string_view action,
                               std::string_view list);

/// `text` with every occurrence of `secret` (as sent and as escaped inside a
/// JSON text) replaced by asterisks; `text` unchanged for an empty secret.
std::string maskSecret(std::string text, const std::string& secret);

}  // namespace ferroxctl::iam
