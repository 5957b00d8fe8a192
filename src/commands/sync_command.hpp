#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/pipeline.hpp"
#include "syncer/sync_io.hpp"
#include "syncer/sync_parts.hpp"
#include "syncer/types.hpp"

namespace ferroxctl {

class Interruption;
struct CommandContext;
struct OptionValues;

/// The choices every sync command takes from the sync options.
struct StandardWiring {
  /// Change types the operator confirms one by one: none with
  /// skipConfirmation, create/update/delete with actionLevelConfirmation,
  /// else delete alone; never member-update.
  std::vector<syncer::DiffActionType> confirmations;
  syncer::ExecutorOptions options;
};

StandardWiring standardWiring(const OptionValues& values);

/// The most changes a run makes at once.
inline constexpr int kMostParallel = 64;

/// How many changes of a phase run at once: the option's value, else the
/// configuration key's, else 1; an error for anything but a whole number
/// from 1 to kMostParallel.
Result<int> parallelChanges(const std::string& option, const std::string& key);

/// The pipeline of one sync command, wired from the sync options; asks
/// `interruption` (may be null) before every change.
std::shared_ptr<syncer::Pipeline> NewSyncPipeline(syncer::SyncParts parts,
                                                  const OptionValues& values, syncer::SyncIo io,
                                                  const Interruption* interruption = nullptr);

/// Builds the pipeline from the context's options and runs it with the
/// context's console, clock and opener, in the working directory, interrupts
/// caught; sets `ctx.exitStatus` from the run's outcome.
Result<void> runSync(CommandContext& ctx, syncer::SyncParts parts);

}  // namespace ferroxctl
