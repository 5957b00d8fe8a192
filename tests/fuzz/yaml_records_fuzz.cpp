// The YAML record reader, for every record kind the tool reads from files:
// any text either decodes or gives an error naming the file, never a crash,
// a hang or memory beyond a small multiple of the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entity/records.hpp"
#include "support/yaml_records.hpp"

namespace {

using namespace ferroxctl;
using namespace ferroxctl::entity;

template <typename T>
void readAs(std::string_view text) {
  auto records = decodeYamlRecords<T>(text, "input.yaml");
  if (!records && records.error().message.rfind("file input.yaml: ", 0) != 0) __builtin_trap();
  auto one = decodeYamlRecord<T>(text, "input.yaml");
  if (!one && one.error().message.rfind("file input.yaml: ", 0) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  readAs<Mailbox>(text);
  readAs<KelGroup>(text);
  readAs<Contact>(text);
  readAs<SharedMailbox>(text);
  readAs<DistributionList>(text);
  readAs<KelUser>(text);
  return 0;
}
