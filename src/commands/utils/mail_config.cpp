/*
 * Reads the two mail configuration files into records and works out which settings apply to one
 * group. Each text goes through YAML, decoding and the field rules of the tables, and the first
 * record that fails ends the read. To resolve a group, its chain of ancestors is built first; a
 * general record matched on that chain gives the base, and the matching service records are then
 * laid over a copy of it. In these overrides an empty list, a zero or a false means "not set" and
 * leaves the earlier value in place.
 */
#include "commands/utils/mail_config.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <type_traits>

#include "support/files.hpp"
#include "support/text.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl {
namespace {

using fields::Scalar;

// Fixed ASCII ranges, so the result does not depend on the locale.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters only, at least one.
bool isAlpha(const Scalar& s) {
  if (s.kind != Scalar::Kind::Text || s.text.empty()) return false;
  return std::all_of(s.text.begin(), s.text.end(), isLetter);
}

// A label has 1 to 63 characters. The last one must begin with a letter and takes no hyphen, so
// "morna.example" passes while "morna.3x" does not.
bool labelOk(std::string_view label, bool last) {
  if (label.empty() || label.size() > 63) return false;
  if (last ? !isLetter(label.front()) : !(isLetter(label.front()) || isDigit(label.front())))
    return false;
  return std::all_of(label.begin(), label.end(),
                     [last](char c) { return isLetter(c) || isDigit(c) || (!last && c == '-'); });
}

// A fully qualified domain name: two labels at least, the last one beginning
// with a letter; a final dot is allowed.
bool isFqdn(const Scalar& s) {
  if (s.kind != Scalar::Kind::Text) return false;
  std::string_view name = s.text;
  // Only one dot is dropped. "a.b.." still ends in a dot afterwards, which gives an empty last
  // label and fails.
  if (name.ends_with('.')) name.remove_suffix(1);
  std::vector<std::string_view> labels;
  while (true) {
    auto dot = name.find('.');
    labels.push_back(name.substr(0, dot));
    if (dot == std::string_view::npos) break;
    name = name.substr(dot + 1);
  }
  // An empty name arrives here as one empty label, so it is turned away by this count.
  if (labels.size() < 2) return false;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (!labelOk(labels[i], i + 1 == labels.size())) return false;
  return true;
}

// Quotas in gigabytes: unset, or one of the sizes the institution offers.
bool isQuota(const Scalar& s) {
  // Zero has to pass, because it is the value of a quota that was not given; applyService takes it
  // as "keep the earlier one".
  return s.kind == Scalar::Kind::Number &&
         (s.number == 0 || s.number == 1 || s.number == 5 || s.number == 10 || s.number == 15);
}

// Go-validator semantics of a required list: an empty list given in the file
// is present, a missing or null key is not. The bound record cannot tell the
// two apart, so the presence is read from the document.
bool hasKey(const fields::Json& object, std::string_view lowerKey) {
  // Keys are compared without regard to case, and a key whose value is null counts as missing.
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items()) {
    if (equalsIgnoringCase(key, lowerKey) && !value.is_null()) return true;
  }
  return false;
}

// Gives the message prefix for the record at this index, or an empty string when its position
// cannot be found, so the message still reads well without it.
std::string where(std::string_view text, std::size_t index) {
  auto p = yamlPositionOf(text, fields::JsonPath{index});
  return p ? fmt::format("line {}, column {}: ", p->line, p->column) : std::string();
}

template <typename T>
Result<std::vector<T>> parseConfigRecords(const std::string& text, const std::string& filename) {
  auto json = readYamlText(text, filename);
  if (!json) return std::unexpected(json.error());
  std::vector<T> records;
  // A document that holds nothing is a valid configuration without records, not an error.
  if (json->is_null()) return records;
  if (!json->is_array())
    return std::unexpected(
        decodeFailure(filename, text, fields::DecodeError{{}, "expected a list of records"}));
  records.reserve(json->size());
  for (std::size_t i = 0; i < json->size(); ++i) {
    auto record = fields::decodeAs<T>((*json)[i]);
    if (!record) {
      // The decoder knows only the path inside the record. With the record's index in front, the
      // path starts at the top of the document and can be located in the text.
      record.error().prepend(i);
      return std::unexpected(decodeFailure(filename, text, record.error()));
    }
    auto lines = fields::validate(*record);
    // Added after the table's own findings, so one message reports everything wrong with the
    // record.
    if (!hasKey((*json)[i], "membergroups"))
      lines.push_back(fmt::format(
          "Key: '{}.MemberGroups' Error:Field validation for 'MemberGroups' failed on the "
          "'required' tag",
          std::is_same_v<T, GlobalMailConfig> ? "GlobalMailConfig.MailServiceConfig"
                                              : "MailServiceConfig"));
    if (!lines.empty())
      return fail("file {}: {}[{}]: {}", filename, where(text, i), i, fields::joinLines(lines));
    records.push_back(std::move(*record));
  }
  return records;
}

template <typename T>
Result<std::vector<T>> readConfigRecords(const std::string& filename) {
  auto text = readFile(filename);
  if (!text) return std::unexpected(text.error());
  return parseConfigRecords<T>(*text, filename);
}

// Returns a pointer into the given vector, which must stay unchanged while the pointer is in use,
// or null when no group has this name.
const rud::people::Group* findGroup(const std::vector<rud::people::Group>& groups,
                                    const std::string& name) {
  for (const auto& g : groups)
    if (g.name() == name) return &g;
  return nullptr;
}

// The first of the record's groups, in its own order, that lies on the chain.
std::optional<std::string> matchedGroup(const MailServiceConfig& config,
                                        const std::vector<std::string>& chain) {
  // Group identifiers in the records are bare while the chain holds full names, hence the prefix.
  // The order of the record decides, not the depth: with abc-vs listed before abc, a chain holding
  // both gives groups/abc-vs.
  for (const auto& identifier : config.MemberGroups) {
    std::string name = "groups/" + identifier;
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) return name;
  }
  return std::nullopt;
}

// Alias domains are replaced as a whole, not merged. The prestige alias can only be switched on
// here: a service record with false leaves a true from before.
void overrideDomain(DomainInformation& current, const DomainInformation& service) {
  if (!service.AliasDomains.empty()) current.AliasDomains = service.AliasDomains;
  if (service.PrestigeAlias) current.PrestigeAlias = true;
  if (service.PrimaryMailPriority != 0) current.PrimaryMailPriority = service.PrimaryMailPriority;
}

// Changes quotas and domains only; the display name, orgKey, suffix, owner and member groups stay
// those of the general record. With a general quota of 5, a service quota of 10 gives 10, and a
// later service with 0 leaves it at 10.
void applyService(MailConfig& config, const MailServiceConfig& service) {
  if (service.MailboxQuota != 0) config.MailboxQuota = service.MailboxQuota;
  if (service.SharedMailboxQuota != 0) config.SharedMailboxQuota = service.SharedMailboxQuota;
  for (const auto& domain : service.Domains) {
    auto same = std::find_if(config.Domains.begin(), config.Domains.end(),
                             [&](const DomainInformation& d) { return d.Domain == domain.Domain; });
    if (same == config.Domains.end()) {
      config.Domains.push_back(domain);
      continue;
    }
    // An overridden domain moves to the end: domains a, b with a service record for a become b, a.
    // It is taken out of the list before the erase, which would otherwise destroy it.
    DomainInformation moved = std::move(*same);
    config.Domains.erase(same);
    overrideDomain(moved, domain);
    config.Domains.push_back(std::move(moved));
  }
}

}  // namespace

const fields::Table& DomainInformation::Fields() {
  using D = DomainInformation;
  // Built on the first call and shared by all later ones. The fqdn rule is applied to the domain
  // itself and to each alias domain.
  static const fields::Table t{
      "DomainInformation",
      {
          fields::value<&D::Domain>("Domain", "domain", "required").rule("fqdn", isFqdn),
          fields::value<&D::AliasDomains>("AliasDomains", "aliasDomains")
              .elementRule("fqdn", isFqdn),
          fields::value<&D::PrestigeAlias>("PrestigeAlias", "prestigeAlias"),
          fields::value<&D::PrimaryMailPriority>("PrimaryMailPriority", "primaryMailPriority",
                                                 "min=1,max=10"),
      }};
  return t;
}

const fields::Table& MailServiceConfig::Fields() {
  using M = MailServiceConfig;
  // MemberGroups has no "required" here, because a bound record cannot show whether the key was
  // present; parseConfigRecords checks that on the document.
  static const fields::Table t{
      "MailServiceConfig",
      {
          fields::value<&M::DisplayName>("DisplayName", "displayName"),
          fields::value<&M::OrgKey>("OrgKey", "orgKey", "required").rule("alpha", isAlpha),
          fields::recordList<&M::Domains>("Domains", "domains"),
          fields::value<&M::MailboxQuota>("MailboxQuota", "mailboxQuota").rule("oneof", isQuota),
          fields::value<&M::SharedMailboxQuota>("SharedMailboxQuota", "sharedMailboxQuota")
              .rule("oneof", isQuota),
          fields::value<&M::MemberGroups>("MemberGroups", "memberGroups"),
      }};
  return t;
}

const fields::Table& GlobalMailConfig::Fields() {
  using G = GlobalMailConfig;
  // Embeds the service record's table, so a field or rule changed there holds for the general file
  // too.
  static const fields::Table t{
      "GlobalMailConfig",
      {
          fields::embed<G, MailServiceConfig>(),
          fields::value<&G::DisplayNameSuffix>("DisplayNameSuffix", "displayNameSuffix", "required")
              .rule("alpha", isAlpha),
          fields::value<&G::SharedMailboxOwner>("SharedMailboxOwner", "sharedMailboxOwner"),
      }};
  return t;
}

Result<std::vector<GlobalMailConfig>> ReadGeneralMailConfigFromYaml(const std::string& filename) {
  return readConfigRecords<GlobalMailConfig>(filename);
}

Result<std::vector<MailServiceConfig>> ReadMailServiceConfigFromYaml(const std::string& filename) {
  return readConfigRecords<MailServiceConfig>(filename);
}

Result<std::vector<GlobalMailConfig>> ParseGeneralMailConfig(const std::string& text,
                                                             const std::string& filename) {
  return parseConfigRecords<GlobalMailConfig>(text, filename);
}

Result<std::vector<MailServiceConfig>> ParseMailServiceConfig(const std::string& text,
                                                              const std::string& filename) {
  return parseConfigRecords<MailServiceConfig>(text, filename);
}

Result<std::vector<GlobalMailConfig>> LoadGeneralMailConfig(const std::string& filename) {
  auto global = ReadGeneralMailConfigFromYaml(filename);
  if (!global)
    return fail("Failed to load global mail configuration: {}\n", global.error().message);
  return global;
}

Result<std::vector<MailServiceConfig>> LoadMailServiceConfig(const std::string& filename) {
  auto services = ReadMailServiceConfigFromYaml(filename);
  if (!services)
    return fail("Failed to load mail service configuration: {}\n", services.error().message);
  return services;
}

// Walks upwards from the group and then turns the list round: for abc-vs below abc it collects
// groups/abc-vs, groups/abc and returns them the other way. The walk ends at a parent name that is
// not among the groups, and an unknown group gives an empty chain rather than an error.
Result<std::vector<std::string>> GroupAncestorChain(const std::vector<rud::people::Group>& groups,
                                                    const std::string& groupName) {
  std::vector<std::string> chain;
  std::set<std::string> seen;
  for (const auto* g = findGroup(groups, groupName); g; g = findGroup(groups, g->parent_name())) {
    // Without this check a cycle of parents would keep the loop running forever. With a below b
    // and b below a, the walk from a fails when it reaches a again.
    if (!seen.insert(g->name()).second)
      return fail("The parent chain of group {} runs in a cycle at {}\n", groupName, g->name());
    chain.push_back(g->name());
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

Result<MailConfig> GetResultingMailConfigurationForGroup(
    const std::vector<GlobalMailConfig>& globalMailConfig,
    const std::vector<MailServiceConfig>& mailServiceConfig, const std::string& groupIdentifier,
    bool useGlobalIfNoServiceIsFound, const std::vector<rud::people::Group>& groups) {
  auto chain = GroupAncestorChain(groups, "groups/" + groupIdentifier);
  if (!chain) return std::unexpected(chain.error());

  // The first match in file order wins, however deep it lies on the chain. An unknown group has an
  // empty chain, matches no record and so ends in the failure below.
  const GlobalMailConfig* general = nullptr;
  for (const auto& g : globalMailConfig)
    if (matchedGroup(g, *chain)) {
      general = &g;
      break;
    }
  if (!general) return fail("Failed to find global mail config\n");

  // Later records override earlier ones, so the order decides the result. The matched names are
  // compared as text, which puts groups/abc before groups/abc-vs. The pointers refer to the
  // caller's records and are used only within this call.
  std::vector<std::pair<std::string, const MailServiceConfig*>> services;
  for (const auto& s : mailServiceConfig)
    if (auto match = matchedGroup(s, *chain)) services.emplace_back(std::move(*match), &s);
  // Stable, so records matched by the same group apply in file order on every run.
  std::stable_sort(services.begin(), services.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  if (services.empty() && !useGlobalIfNoServiceIsFound)
    return fail("No mail service found for group: {}\n", groupIdentifier);
  // Works on a copy, so the caller's general record stays as it was. With no service record, which
  // gets this far only when the flag allows it, the copy is returned unchanged.
  MailConfig result(*general);
  for (const auto& [match, service] : services) applyService(result, *service);
  return result;
}

std::vector<std::string> GetAllOrgKeysFromGlobalMailConfig(
    const std::vector<GlobalMailConfig>& globalMailConfigs) {
  std::vector<std::string> keys;
  keys.reserve(globalMailConfigs.size());
  for (const auto& g : globalMailConfigs) keys.push_back(g.OrgKey);
  return keys;
}

}  // namespace ferroxctl
