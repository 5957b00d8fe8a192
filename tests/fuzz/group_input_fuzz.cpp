// The group input file of `sync kelgroup`: any text is taken or refused with
// the file's name; every identifier taken is one, and its full group name
// gives it back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/kelgroup/group_input.hpp"
#include "manager/group_utils.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto identifiers = kelgroup::ParseGroupInput(text, "kel-groups.yaml");
  if (!identifiers) {
    if (identifiers.error().message.find("kel-groups.yaml") == std::string::npos) __builtin_trap();
    return 0;
  }
  for (const auto& id : *identifiers) {
    if (id.empty()) __builtin_trap();
    if (GetGroupIdentifierFromName(GetGroupNameFromIdentifier(id)) != id) __builtin_trap();
  }
  return 0;
}
