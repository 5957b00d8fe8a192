#include "cliupdater/updater/updater.hpp"

namespace ferroxctl::updater {

// Placeholders until the self-update lands.
Result<void> Check(const std::string&, Console&) { return {}; }
Result<void> Update(const std::string&, Console&) { return fail("update is not built yet"); }

}  // namespace ferroxctl::updater
