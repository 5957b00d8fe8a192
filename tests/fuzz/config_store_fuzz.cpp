// The configuration file: whatever loads is written back, and what is written
// back loads and writes back to the same bytes (a fixpoint); what does not
// load is left as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/config_store.hpp"
#include "support/files.hpp"

namespace {

const std::string& directory() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/config-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) __builtin_trap();
    return tmpl;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  const std::string file = directory() + "/config.yaml";
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!writeFileAtomically(file, input, 0600)) __builtin_trap();
  ConfigStore first(directory());
  if (!first.load()) {
    if (readFile(file).value_or("") != input) __builtin_trap();
    return 0;
  }
  if (!first.writeBack()) return 0;
  const std::string once = readFile(file).value_or("");
  ConfigStore second(directory());
  if (!second.load()) __builtin_trap();
  if (!second.writeBack()) __builtin_trap();
  if (readFile(file).value_or("") != once) __builtin_trap();
  return 0;
}
