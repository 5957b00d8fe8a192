// Both mail configuration files: the input is the general file, a line
// "---8<---", and the service file. Either is taken or refused with its
// file's name; every record taken obeys its rules, and the configuration
// resolved from what was taken for every group of a small tree comes from
// the first general record on the group's chain, with a quota the
// institution offers, the same on every run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/utils/mail_config.hpp"
#include "support/field_table.hpp"

namespace {

using namespace ferroxctl;

rud::people::Group group(const std::string& id, const std::string& parent) {
  rud::people::Group g;
  g.set_name("groups/" + id);
  if (!parent.empty()) g.set_parent_name("groups/" + parent);
  return g;
}

// A tree with a deep branch, a loop and a group whose parent is unknown.
const std::vector<rud::people::Group>& tree() {
  static const std::vector<rud::people::Group> groups = {
      group("abc", ""),          group("abc-board", "abc"), group("abc-it", "abc-board"),
      group("xyz", ""),          group("xyz-a", "xyz"),     group("loop-a", "loop-b"),
      group("loop-b", "loop-a"), group("orphan", "gone")};
  return groups;
}

bool offered(std::int64_t quota) {
  return quota == 0 || quota == 1 || quota == 5 || quota == 10 || quota == 15;
}

template <typename T>
void checkTaken(const Result<std::vector<T>>& records, const char* file) {
  if (!records) {
    if (records.error().message.find(file) == std::string::npos) __builtin_trap();
    return;
  }
  for (const auto& r : *records) {
    if (!fields::validate(r).empty()) __builtin_trap();
    if (r.OrgKey.empty() || !offered(r.MailboxQuota) || !offered(r.SharedMailboxQuota))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string cut = "\n---8<---\n";
  const auto at = text.find(cut);
  const std::string general = text.substr(0, at);
  const std::string service = at == std::string::npos ? "" : text.substr(at + cut.size());

  auto globals = ParseGeneralMailConfig(general, "mail-general-config.yaml");
  auto services = ParseMailServiceConfig(service, "mail-service.yaml");
  checkTaken(globals, "mail-general-config.yaml");
  checkTaken(services, "mail-service.yaml");
  if (!globals || !services) return 0;

  for (const auto& g : tree()) {
    const std::string id = g.name().substr(std::string_view("groups/").size());
    for (bool useGlobal : {false, true}) {
      auto resolved =
          GetResultingMailConfigurationForGroup(*globals, *services, id, useGlobal, tree());
      auto again =
          GetResultingMailConfigurationForGroup(*globals, *services, id, useGlobal, tree());
      if (resolved.has_value() != again.has_value()) __builtin_trap();
      if (!resolved) {
        if (resolved.error().message != again.error().message) __builtin_trap();
        continue;
      }
      if (!(*resolved == *again)) __builtin_trap();
      auto chain = GroupAncestorChain(tree(), g.name());
      if (!chain) __builtin_trap();  // resolving walked it
      const GlobalMailConfig* first = nullptr;
      for (const auto& record : *globals) {
        for (const auto& member : record.MemberGroups)
          if (std::find(chain->begin(), chain->end(), "groups/" + member) != chain->end())
            first = &record;
        if (first) break;
      }
      if (!first || resolved->OrgKey != first->OrgKey ||
          resolved->DisplayNameSuffix != first->DisplayNameSuffix)
        __builtin_trap();
      if (!offered(resolved->MailboxQuota) || !offered(resolved->SharedMailboxQuota))
        __builtin_trap();
    }
  }
  return 0;
}
