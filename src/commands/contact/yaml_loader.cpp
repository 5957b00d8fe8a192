/*
 * Builds the desired contacts from the contacts file, the contact name file and the People groups.
 * NewYamlLoader decodes the name file up front; Load then reads the contacts file, appends the
 * contacts LoadOrganizations derives from the groups, refuses addresses used by two contacts and
 * only then fills the processing state. Addresses are compared through addressKey throughout, so
 * differing letter case does not hide a clash.
 */
#include "commands/contact/yaml_loader.hpp"

#include <algorithm>

#include "commands/contact/processing_state.hpp"
#include "commands/utils/mail_utils.hpp"
#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"
#include "support/settings.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::contact {
namespace {

// The value of `key` in a mapping, matched without regard to case with an
// exact match preferred.
const fields::Json* keyOf(const fields::Json& object, std::string_view key) {
  // The returned pointer leads into `object`, which has to outlive it. With both `Skip` and `skip`
  // present, a search for `skip` takes the exact one.
  if (auto exact = object.find(key); exact != object.end()) return &*exact;
  for (const auto& [k, v] : object.items())
    if (addressKey(k) == addressKey(key)) return &v;
  return nullptr;
}

// Strings come without JSON quotes and other scalars as their JSON text, so the number 1310
// becomes "1310".
std::string scalarText(const fields::Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Every address of a contact as the directory compares them.
std::vector<std::string> addressesOf(const entity::Contact& c) {
  std::vector<std::string> all{addressKey(c.Email)};
  for (const auto& alias : c.EmailAliases) all.push_back(addressKey(alias));
  return all;
}

// Remembers the first contact seen for each address. The map points into `contacts`, which
// therefore must not change while the check runs.
Result<void> refuseSharedAddresses(const std::vector<entity::Contact>& contacts) {
  std::map<std::string, const entity::Contact*> owner;
  for (const auto& c : contacts) {
    for (const auto& address : addressesOf(c)) {
      auto [it, fresh] = owner.emplace(address, &c);
      // Compares the contact objects, not their texts: a contact that repeats its own address as
      // an alias passes, while two entries with the same primary address fail.
      if (!fresh && it->second != &c)
        return fail(
            "The contacts {} and {} share the address {}; each address can belong to one "
            "contact only\n",
            it->second->Email, c.Email, address);
    }
  }
  return {};
}

}  // namespace

const std::vector<std::string>& organisationParentGroups() {
  static const std::vector<std::string> parents{"morna-1300-asorg", "morna-1400-anorg",
                                                "morna-1500-po"};
  return parents;
}

Result<SpecialContactConfig> ReadSpecialContactConfig(const std::string& file) {
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  auto json = readYamlText(*text, file);
  if (!json) return std::unexpected(json.error());
  SpecialContactConfig config;
  // A null document counts as a config without overwrites and skips, not as an error.
  if (json->is_null()) return config;
  auto bad = [&](std::string_view where, const char* reason) {
    return std::unexpected(
        decodeFailure(file, *text, fields::DecodeError{{std::string(where)}, reason}));
  };
  if (!json->is_object())
    return std::unexpected(
        decodeFailure(file, *text, fields::DecodeError{{}, "expected a mapping"}));
  if (const auto* overwrite = keyOf(*json, "overwrite"); overwrite && !overwrite->is_null()) {
    if (!overwrite->is_object()) return bad("overwrite", "expected a mapping of texts");
    for (const auto& [k, v] : overwrite->items()) {
      // is_primitive also accepts null, hence the second check.
      if (!v.is_primitive() || v.is_null()) return bad("overwrite", "expected a mapping of texts");
      // The organisation key is stored as written and later looked up exactly; only the two
      // top-level keys ignore case.
      config.Overwrite[k] = scalarText(v);
    }
  }
  if (const auto* skip = keyOf(*json, "skip"); skip && !skip->is_null()) {
    if (!skip->is_array()) return bad("skip", "expected a list of texts");
    for (const auto& v : *skip) {
      if (!v.is_primitive() || v.is_null()) return bad("skip", "expected a list of texts");
      config.Skip.push_back(scalarText(v));
    }
  }
  return config;
}

Result<std::unique_ptr<YamlLoader>> NewYamlLoader(
    const std::string& filename, const std::string& specialContactConfigFile,
    GroupManager& groupManager, std::vector<std::string> groupsToGenerateContactsFor) {
  // A bad name file fails here, before the contacts file or the groups are read.
  auto special = ReadSpecialContactConfig(specialContactConfigFile);
  if (!special) return std::unexpected(special.error());
  return std::make_unique<YamlLoader>(filename, groupManager,
                                      std::move(groupsToGenerateContactsFor), std::move(*special));
}

Result<std::vector<entity::Contact>> YamlLoader::LoadOrganizations() {
  auto groups = groupManager.List();
  if (!groups) return std::unexpected(groups.error());
  std::vector<entity::Contact> contacts;
  for (const auto& parent : parents) {
    for (const auto& g : GetSubgroupsOfGroup(*groups, GetGroupNameFromIdentifier(parent))) {
      std::string id = GetGroupIdentifierFromName(g.name());
      auto dash = id.rfind('-');
      // The key is what follows the last dash: morna-1310-chess-club gives club, not chess-club.
      // An identifier without a dash is its own key.
      std::string key = dash == std::string::npos ? id : id.substr(dash + 1);
      if (std::find(special.Skip.begin(), special.Skip.end(), key) != special.Skip.end()) continue;
      if (g.email().empty()) continue;
      auto overwrite = special.Overwrite.find(key);
      // A chosen local part bypasses ReplaceSpecialCharacters, but addressKey below still
      // lower-cases it: Chess.Club ends up as chess.club@ and Züri, without an overwrite, as
      // zueri@ the mail domain.
      std::string local =
          overwrite != special.Overwrite.end() ? overwrite->second : ReplaceSpecialCharacters(key);
      entity::Contact c;
      c.Email = g.email();
      c.EmailAliases = {addressKey(local + "@" + settings().organisationMailDomain)};
      c.OrgKey = key;
      c.OwnerGroup = "morna-0300-vs";
      c.Description = "Contact for " + g.display_name();
      c.ShortName = g.display_name();
      c.FullName = g.title_de();
      contacts.push_back(std::move(c));
    }
  }
  return contacts;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  auto contacts = readYamlRecordsFile<entity::Contact>(fileName);
  if (!contacts) return std::unexpected(contacts.error());
  auto organisations = LoadOrganizations();
  if (!organisations) return std::unexpected(organisations.error());
  // The file's contacts stay in front, so when one of them clashes with an organisation the
  // message names the file's contact first.
  contacts->insert(contacts->end(), std::make_move_iterator(organisations->begin()),
                   std::make_move_iterator(organisations->end()));
  // Has to come before the state is filled: the state is keyed by address, and the loop below
  // moves the contacts out of the vector this check reads.
  if (auto shared = refuseSharedAddresses(*contacts); !shared)
    return std::unexpected(shared.error());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (auto& c : *contacts) state->put(std::make_shared<entity::Contact>(std::move(c)));
  return state;
}

}  // namespace ferroxctl::contact
