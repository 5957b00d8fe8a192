// The sandbox build's settings files: any text is taken or refused, a refusal
// naming the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/files.hpp"
#include "support/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  static const std::string file = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/settings-fuzz-" + std::to_string(getpid()) +
           ".json";
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!writeFileAtomically(file, text, 0600)) return 0;
  auto s = Settings::withOverrides(file);
  if (!s) {
    if (s.error().message.find(file) == std::string::npos) __builtin_trap();
    return 0;
  }
  return 0;
}
