#include "openapi/iam/errors.hpp"

#include <fmt/format.h>

#include <cctype>
#include <nlohmann/json.hpp>

namespace ferroxctl::iam {
namespace {

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

bool nameChar(std::string_view text, size_t at) {
  if (at >= text.size()) return false;
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (std::isalnum(c) || c == '-' || c == '_' || c == '@' || c == '+') return true;
  // A dot belongs to a name only inside it ("a.b"), not as a sentence's end.
  return c == '.' && nameChar(text, at + 1);
}

}  // namespace

bool AcknowledgesName(std::string_view acknowledged, std::string_view name) {
  if (name.empty()) return true;
  for (size_t at = acknowledged.find(name); at != std::string_view::npos;
       at = acknowledged.find(name, at + 1)) {
    bool startsWhole = at == 0 || !nameChar(acknowledged, at - 1);
    bool endsWhole = !nameChar(acknowledged, at + name.size());
    if (startsWhole && endsWhole) return true;
  }
  return false;
}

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
  if (answer.JSON && answer.JSON->Audit)
    acknowledged = answer.JSON->Audit->Acknowledged.value_or("");
  for (const auto& name : names)
    if (!AcknowledgesName(acknowledged, name))
      return fail("{} could not perform action {} on {} to mailing list {}", name, action, name,
                  list);
  return {};
}

std::string maskSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  constexpr std::string_view kMask = "********";
  replaceAll(text, secret, kMask);
  std::string quoted = nlohmann::json(secret).dump();
  replaceAll(text, std::string_view(quoted).substr(1, quoted.size() - 2), kMask);
  return text;
}

}  // namespace ferroxctl::iam
