// Guest and renewal files: any text is read or refused, the field rules judge
// every guest read, and what the commands show of a guest holds no control
// character that could talk to the terminal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/guest/guest_data.hpp"
#include "support/files.hpp"

namespace {

// One file for the whole run, in the fuzzer's temporary directory.
const std::string& inputFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/guest-fuzz-" + std::to_string(getpid()) +
           ".csv";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  using namespace ferroxctl::guest;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!writeFileAtomically(inputFile(), text, 0600)) return 0;
  if (auto guests = ReadGuestDataFromCsv(inputFile())) {
    for (const auto& g : *guests) {
      (void)ValidateGuestAccountData(g);
      for (unsigned char c : showGuest(g))
        if (c < 0x20 || c == 0x7f) __builtin_trap();
    }
  }
  if (auto renewals = readRenewGuestDataFromCsv(inputFile()))
    for (const auto& r : *renewals) (void)checkEndDate(r.ExpirationDate);
  return 0;
}
