// The YAML writer: whatever the reader makes of a text, written out and read
// again, is the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/yaml_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  auto value = yamlToJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  const std::string written = jsonToYaml(*value);
  auto back = yamlToJson(written);
  if (!back) __builtin_trap();
  // Compared as text: NaN is never equal to itself.
  if (back->dump() != value->dump()) __builtin_trap();
  if (jsonToYaml(*back) != written) __builtin_trap();
  return 0;
}
