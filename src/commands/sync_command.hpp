#pragma once

#include <memory>
#include <vector>

#include "syncer/pipeline.hpp"
#include "syncer/sync_io.hpp"
#include "syncer/sync_parts.hpp"
#include "syncer/types.hpp"

namespace ferroxctl {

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

/// The pipeline of one sync command, wired from the sync options.
std::shared_ptr<syncer::Pipeline> NewSyncPipeline(syncer::SyncParts parts,
                                                  const OptionValues& values, syncer::SyncIo io);

/// Builds the pipeline from the process's options and runs it.
Result<void> runSync(syncer::SyncParts parts);

}  // namespace ferroxctl
