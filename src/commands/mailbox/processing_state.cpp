#include "commands/mailbox/processing_state.hpp"

#include "commands/utils/kind_state.hpp"
#include "support/files.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::mailbox {

const fields::Table& SpecialMailConfig::Fields() {
  using S = SpecialMailConfig;
  // The table is static, so it is built on the first call and the returned reference stays valid
  // afterwards.
  static const fields::Table t{"SpecialMailConfig",
                               {
                                   fields::value<&S::Username>("Username", "username"),
                                   fields::value<&S::Quota>("Quota", "quota"),
                                   fields::value<&S::Aliases>("Aliases", "aliases"),
                                   fields::value<&S::PrestigeName>("PrestigeName", "prestigeName"),
                                   fields::value<&S::PrimaryEmail>("PrimaryEmail", "primaryEmail"),
                                   fields::value<&S::HiddenInKelAddressBook>(
                                       "HiddenInKelAddressBook", "hiddenInKelAddressBook"),
                               }};
  return t;
}

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  return recordWithId(mailboxes, id);
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  return idsOf(mailboxes);
}

const entity::Mailbox& mailboxRecord(const entity::ResourceData& record) {
  return ownOrStop<const entity::Mailbox>(record, "action data should be of type Mailbox");
}

ProcessingStateImpl& mailboxState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(state,
                                        "Process should only be called with matching container");
}

Result<std::map<std::string, SpecialMailConfig>> ReadSpecialMailConfig(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  auto json = readYamlText(*text, path);
  if (!json) return std::unexpected(json.error());
  std::map<std::string, SpecialMailConfig> out;
  // A file without content parses to null and means that there are no exceptions; it is not an
  // error.
  if (json->is_null()) return out;
  if (!json->is_object()) return fail("{}: expected a mapping from account name to settings", path);
  for (const auto& [name, value] : json->items()) {
    auto one = fields::decodeAs<SpecialMailConfig>(value);
    // One entry that does not decode fails the whole file, so no partial set of exceptions is
    // returned.
    if (!one) return std::unexpected(decodeFailure(path, *text, one.error()));
    out[name] = std::move(*one);
  }
  return out;
}

}  // namespace ferroxctl::mailbox
