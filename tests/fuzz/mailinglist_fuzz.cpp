// Mailing-list definitions (the YAML both Sympa commands read): any text is
// taken or refused with the file's name, and every list taken obeys the one
// list-name rule, so no name can reach the script or a file name unchecked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/sympa/mailinglist_data.hpp"

namespace {

bool scriptSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._+-@").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl::sympa;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lists = parseMailingListData(text, "lists.yaml");
  if (!lists) {
    if (lists.error().message.find("lists.yaml") == std::string::npos) __builtin_trap();
    return 0;
  }
  for (const auto& l : *lists) {
    if (l.Address.empty() || l.Address.front() == '.') __builtin_trap();
    for (char c : l.Address)
      if (!scriptSafe(c)) __builtin_trap();
  }
  return 0;
}
