// IAM answers: every record decoder takes any JSON without crashing, a record
// it takes is written back and taken again as the same record, and what it
// refuses is refused with the record's name; a read's decoder takes only
// what names the record.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "openapi/iam/models.hpp"

namespace {

using ferroxctl::Result;
using nlohmann::json;
using namespace ferroxctl::iam;

template <class R>
void roundTrip(const json& j, Result<R> (*decode)(const json&), const char* name) {
  auto r = decode(j);
  if (!r) {
    if (r.error().message.rfind(std::string("the answer is not a ") + name + " record: ", 0) != 0)
      __builtin_trap();
    return;
  }
  const json written = toJson(*r);
  auto again = decode(written);
  if (!again || toJson(*again) != written) __builtin_trap();
}

// A read's decoder takes what the plain one takes, the same, and only when
// `key` is there and not empty.
template <class R>
void readNaming(const json& j, Result<R> (*plain)(const json&), Result<R> (*read)(const json&),
                const char* key) {
  auto r = read(j);
  if (!r) return;
  auto p = plain(j);
  if (!p || toJson(*p) != toJson(*r)) __builtin_trap();
  auto it = j.find(key);
  if (it == j.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json j = json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return 0;
  roundTrip<Group>(j, groupFromJson, "Group");
  roundTrip<GroupUpdate>(j, groupUpdateFromJson, "GroupUpdate");
  roundTrip<MailingList>(j, mailingListFromJson, "MailingList");
  roundTrip<MailingListMemberChange>(j, memberChangeFromJson, "MailingListMemberChange");
  roundTrip<UserAccount>(j, userAccountFromJson, "UserAccount");
  roundTrip<PersonaNew>(j, personaNewFromJson, "PersonaNew");
  roundTrip<Mailbox>(j, mailboxFromJson, "Mailbox");
  roundTrip<UpdateMailbox>(j, updateMailboxFromJson, "UpdateMailbox");
  readNaming<Group>(j, groupFromJson, groupReadFromJson, "name");
  readNaming<MailingList>(j, mailingListFromJson, mailingListReadFromJson, "listName");
  readNaming<MailingList>(j, mailingListFromJson, mailingListReadFromJson, "groupType");
  readNaming<UserAccount>(j, userAccountFromJson, userAccountReadFromJson, "username");
  readNaming<Mailbox>(j, mailboxFromJson, mailboxReadFromJson, "mail");
  return 0;
}
