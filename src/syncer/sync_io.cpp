/*
 * Resolves names against the work directory, using "." when it is empty, and bundles the process's
 * own console, clock and opener.
 */
#include "syncer/sync_io.hpp"

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"

namespace ferroxctl::syncer {

std::string SyncIo::path(const std::string& rel) const {
  return (workDir.empty() ? std::string(".") : workDir) + "/" + rel;
}

SyncIo systemSyncIo() { return SyncIo{systemConsole(), systemClock(), systemOpener(), ""}; }

}  // namespace ferroxctl::syncer
