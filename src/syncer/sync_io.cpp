/*
 * Joins names to workDir; "." keeps an empty one off "/".
 */
#include "syncer/sync_io.hpp"

namespace ferroxctl::syncer {

std::string SyncIo::path(const std::string& rel) const {
  return (workDir.empty() ? std::string(".") : workDir) + "/" + rel;
}

}  // namespace ferroxctl::syncer
