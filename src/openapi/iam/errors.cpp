/*
 * Turns unsuccessful IAM answers into error values and hides secrets in text that may end up in
 * messages. The two error builders only format, so the caller decides that a status is a failure,
 * while CheckMemberChange judges both the status and the audit trail.
 */
#include "openapi/iam/errors.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace ferroxctl::iam {
namespace {

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  // The search resumes behind the inserted text. Otherwise a secret of "*" would be found again
  // inside its own mask, and the loop would never end.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

Error IamError(std::string_view method, long status, std::string_view body) {
  return Error(fmt::format("Iam method {} return error with status code {} and message {}\n",
                           method, status, body));
}

Error MailboxUpdateError(long status, std::string_view body) {
  return Error(fmt::format("Iam request failed with status {} and message {}\n", status, body));
}

Result<void> CheckMemberChange(const Answer<MailingListMemberChange>& answer,
                               const std::vector<std::string>& names, std::string_view action,
                               std::string_view list) {
  if (answer.StatusCode != 202)
    return fail("Http error occurred with status code {}\n", answer.StatusCode);
  std::string acknowledged;
  // A missing record, trail or text counts as empty, so any non-empty name then fails. An empty
  // `names` list passes on the 202 alone.
  if (answer.JSON && answer.JSON->Audit)
    acknowledged = answer.JSON->Audit->Acknowledged.value_or("");
  for (const auto& name : names)
    if (acknowledged.find(name) == std::string::npos)
      return fail("{} could not perform action {} on {} to mailing list {}", name, action, name,
                  list);
  return {};
}

std::string maskSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  constexpr std::string_view kMask = "********";
  replaceAll(text, secret, kMask);
  // dump() adds quotes and JSON escapes, and the substr below drops the outer quotes. The secret
  // a"b becomes "a\"b", six characters, of which the middle four, a\"b, are masked.
  std::string quoted = nlohmann::json(secret).dump();
  replaceAll(text, std::string_view(quoted).substr(1, quoted.size() - 2), kMask);
  return text;
}

}  // namespace ferroxctl::iam
