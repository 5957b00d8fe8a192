#pragma once

#include <string>

#include "support/error.hpp"

namespace ferroxctl {
struct CommandContext;
}  // namespace ferroxctl

namespace ferroxctl::snapshot {

/// `ferroxctl snapshot -o DIR`: reads the organisation's part of the
/// institution (nothing but reads, no secret) and writes it into the new or
/// empty folder DIR in the sandbox's seed format: org.ldif, people.yaml,
/// snapshot.yaml (when and from where it was taken) and a copy of ./data/.
Result<void> snapshotCommand(CommandContext& ctx);

/// The snapshot of snapshotCommand, written into `dir` (new or empty).
Result<void> takeSnapshot(CommandContext& ctx, const std::string& dir);

}  // namespace ferroxctl::snapshot
