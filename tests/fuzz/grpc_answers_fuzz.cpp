// The answers of People, Resources and the provisioning service as they come
// off the wire: the first byte picks the message, the rest is its encoding.
// Whatever is taken reads back the same once written again, and what the
// tool derives from People's groups holds for any tree it is sent: every
// ancestor chain ends at its group, runs parent to child without a repeat,
// a chain without a cycle is the one the mail configuration walks, and
// that configuration resolves the same on every run.
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "commands/utils/mail_config.hpp"
#include "manager/group_utils.hpp"
#include "morna/ferroxapi/ferroxapi.pb.h"
#include "rud/people/people.pb.h"
#include "rud/resources/resources.pb.h"

namespace {

using namespace ferroxctl;
namespace people = ::rud::people;

void roundTrip(google::protobuf::Message& message, const std::uint8_t* data, std::size_t size) {
  if (!message.ParseFromArray(data, static_cast<int>(size))) return;
  std::string written;
  if (!message.SerializeToString(&written)) __builtin_trap();
  std::unique_ptr<google::protobuf::Message> again(message.New());
  if (!again->ParseFromString(written)) __builtin_trap();
  if (!google::protobuf::util::MessageDifferencer::Equals(message, *again)) __builtin_trap();
  if (again->SerializeAsString() != written) __builtin_trap();
}

const std::vector<GlobalMailConfig>& generalConfig() {
  static const std::vector<GlobalMailConfig> records = [] {
    GlobalMailConfig g;
    g.OrgKey = "abc";
    g.DisplayNameSuffix = "Abc";
    g.MemberGroups = {"a", "a-b", "loop"};
    g.Domains = {{"abc.morna.example", {}, false, 5}};
    return std::vector<GlobalMailConfig>{g};
  }();
  return records;
}

const std::vector<MailServiceConfig>& serviceConfig() {
  static const std::vector<MailServiceConfig> records = [] {
    MailServiceConfig s;
    s.OrgKey = "abc";
    s.MailboxQuota = 5;
    s.MemberGroups = {"a-b", "c"};
    s.Domains = {{"board.abc.morna.example", {}, true, 8}};
    return std::vector<MailServiceConfig>{s};
  }();
  return records;
}

void checkTree(const std::vector<people::Group>& all) {
  // Each chain is walked with linear look-ups: a bounded tree keeps a run short.
  const std::vector<people::Group> groups(all.begin(),
                                          all.begin() + std::min<std::size_t>(all.size(), 64));
  for (const auto& g : groups) {
    const auto chain = GetParentGroupNamesForGroup(groups, g.name());
    if (chain.empty() || chain.back() != g.name()) __builtin_trap();
    std::set<std::string> seen(chain.begin(), chain.end());
    if (seen.size() != chain.size()) __builtin_trap();
    for (std::size_t i = 1; i < chain.size(); ++i) {
      auto child = std::find_if(groups.begin(), groups.end(),
                                [&](const people::Group& c) { return c.name() == chain[i]; });
      if (child == groups.end() || child->parent_name() != chain[i - 1]) __builtin_trap();
    }
    for (const auto& name : GetSubgroupNamesOfGroup(groups, g.name()))
      if (std::none_of(groups.begin(), groups.end(), [&](const people::Group& c) {
            return c.name() == name && c.parent_name() == g.name();
          }))
        __builtin_trap();
    auto walked = GroupAncestorChain(groups, g.name());
    if (walked && *walked != chain) __builtin_trap();
    const std::string id = GetGroupIdentifierFromName(g.name());
    if (g.name() != GetGroupNameFromIdentifier(id)) continue;  // not a "groups/" name
    auto config =
        GetResultingMailConfigurationForGroup(generalConfig(), serviceConfig(), id, true, groups);
    auto again =
        GetResultingMailConfigurationForGroup(generalConfig(), serviceConfig(), id, true, groups);
    if (config.has_value() != again.has_value()) __builtin_trap();
    if (config && (!(*config == *again) || config->OrgKey != "abc")) __builtin_trap();
    if (!config && config.error().message != again.error().message) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kind = data[0] % 8;
  ++data;
  --size;
  switch (kind) {
    case 0: {
      people::ListGroupsResponse r;
      roundTrip(r, data, size);
      checkTree({r.groups().begin(), r.groups().end()});
      break;
    }
    case 1: {
      people::BatchGetGroupResponse r;
      roundTrip(r, data, size);
      checkTree({r.groups().begin(), r.groups().end()});
      break;
    }
    case 2: {
      people::Group r;
      roundTrip(r, data, size);
      checkTree({r});
      break;
    }
    case 3: {
      people::ListUsersResponse r;
      roundTrip(r, data, size);
      break;
    }
    case 4: {
      people::User r;
      roundTrip(r, data, size);
      break;
    }
    case 5: {
      rud::resources::Resource r;
      roundTrip(r, data, size);
      break;
    }
    case 6: {
      morna::ferroxapi::RequestInformationMessage r;
      roundTrip(r, data, size);
      break;
    }
    default: {
      people::ListGroupsResponse r;  // a tree answered in several pages, as one
      roundTrip(r, data, size);
      std::vector<people::Group> groups(r.groups().begin(), r.groups().end());
      std::reverse(groups.begin(), groups.end());
      checkTree(groups);
    }
  }
  return 0;
}
