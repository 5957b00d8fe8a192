#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// The desired or the existing state of one kind, keyed by TargetSystemId.
class ResourceProcessingState {
 public:
  virtual ~ResourceProcessingState() = default;
  /// The record with this id, or null when the state holds none.
  virtual std::shared_ptr<ResourceData> GetByTargetSystemId(const std::string& id) = 0;
  /// Every id, in the order the differ visits them.
  virtual Result<std::vector<std::string>> ListTargetSystemIds() = 0;
  /// The kind name; both states of one sync give the same.
  virtual std::string Type() = 0;
};

/// Builds the whole state of one kind.
class Loader {
 public:
  virtual ~Loader() = default;
  virtual Result<std::shared_ptr<ResourceProcessingState>> Load() = 0;
};

/// Completes or checks desired records; may change them in place.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual std::string Description() = 0;
  virtual Result<std::vector<ProcessingWarning>> Process(ResourceProcessingState& state) = 0;
};

class Validator {
 public:
  virtual ~Validator() = default;
  virtual Result<void> Validate(ResourceProcessingState& state) = 0;
};

/// Plans the changes that turn `current` (existing) into `target` (desired).
class Differ {
 public:
  virtual ~Differ() = default;
  virtual Result<ResourceDataDiff> Diff(ResourceProcessingState& current,
                                        ResourceProcessingState& target) = 0;
};

/// The field differences that matter between two records of one type.
class DiffResource {
 public:
  virtual ~DiffResource() = default;
  virtual Result<syncer::Changelog> Diff(const ResourceData& current,
                                         const ResourceData& should) = 0;
};

class DiffExecutor {
 public:
  virtual ~DiffExecutor() = default;
  /// Carries out the changes in order, writing outcomes into them.
  virtual Result<void> Execute(ResourceDataDiff& diff, const ExecutorOptions& options) = 0;
};

/// A kind's change operations.
class Crud {
 public:
  virtual ~Crud() = default;
  virtual Result<void> Create(ResourceData& record) = 0;
  virtual Result<void> Delete(const std::string& id, ResourceData& record) = 0;
  virtual Result<void> Update(const std::string& id, ResourceData& record) = 0;
};

/// Member changes of a member-bearing kind.
class MemberChanger {
 public:
  virtual ~MemberChanger() = default;
  virtual Result<void> AddMembers(const std::string& id,
                                  const std::vector<std::string>& members) = 0;
  virtual Result<void> RemoveMembers(const std::string& id,
                                     const std::vector<std::string>& members) = 0;
};

/// Which services a change needs.
class ExecutionTypeJudge {
 public:
  virtual ~ExecutionTypeJudge() = default;
  virtual Result<std::vector<ActionExecutionType>> GetExecutionType(const DiffAction& action) = 0;
};

/// Whether the operator must confirm a change before it runs.
class ConfirmationJudge {
 public:
  virtual ~ConfirmationJudge() = default;
  virtual bool NeedsConfirmation(const DiffAction& action) = 0;
};

/// Asks the operator about one change.
class ActionConfirmation {
 public:
  virtual ~ActionConfirmation() = default;
  virtual bool Confirmation(const DiffAction& action) = 0;
};

/// Renders a report text.
class ReportGenerator {
 public:
  virtual ~ReportGenerator() = default;
  virtual Result<std::string> Generate(const ReportObject& report) = 0;
};

}  // namespace ferroxctl::syncer
