#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

class Clock;
class Interruption;

namespace entity {
class ResourceData;
}

namespace syncer {

using entity::ResourceData;

/// Kind of a planned change: one of the Diff* constants (the set is open: an
/// unknown type sorts last and is never executed).
using DiffActionType = std::string;
inline constexpr const char* DiffCreate = "create";
inline constexpr const char* DiffUpdate = "update";
inline constexpr const char* DiffDelete = "delete";
inline constexpr const char* DiffMemberUpdate = "member-update";

/// Outcome of a planned change; empty while it has not been executed.
using ExecutionState = std::string;
inline constexpr const char* ExecutionSuccess = "Success";
inline constexpr const char* ExecutionError = "Error";
inline constexpr const char* ExecutionSkipped = "Skipped";

/// Name of a timed pipeline stage.
using StageType = std::string;
inline constexpr const char* StageLoad = "Load";
inline constexpr const char* StageValidate = "Validate";
inline constexpr const char* StageDiff = "Diff";
inline constexpr const char* StageExecute = "Execute";

/// A service a change needs.
using ActionExecutionType = std::string;
inline constexpr const char* ExecutionIamApi = "iam-api";
inline constexpr const char* ExecutionFerroxApi = "ferrox-api";

/// Kind of one field difference in a changelog.
inline constexpr const char* ChangeCreate = "create";
inline constexpr const char* ChangeUpdate = "update";
inline constexpr const char* ChangeDelete = "delete";

/// One field difference between an existing and a desired record.
struct Change {
  std::string Type;               // "create", "update" or "delete"
  std::vector<std::string> Path;  // field names from the top; list elements add their position
  nlohmann::json From;            // null: no old value
  nlohmann::json To;              // null: no new value

  bool operator==(const Change&) const = default;
};

using Changelog = std::vector<Change>;

/// One planned change. Lists and the changelog distinguish "never set"
/// (nullopt, written as null in reports) from "set but empty" ([]).
struct DiffAction {
  DiffActionType Type;
  std::string TargetSystemResourceId;
  std::string Email;
  std::shared_ptr<ResourceData> Data;  // desired record (create, update), existing (delete)
  std::optional<syncer::Changelog> Changelog;
  std::optional<std::vector<std::string>> MembersToAdd;
  std::optional<std::vector<std::string>> MembersToRemove;
  std::string Msg;
  ExecutionState ExecutionResult;
  /// A change of a type the kind only announces (ExecutorOptions::AnnouncedOnly):
  /// shown and reported, never carried out as a change.
  bool Announced = false;

  /// `Data` as YAML text in the report form (secret fields left out); "null\n"
  /// without a record.
  Result<std::string> YamlStringOfData() const;
  /// `Changelog` as YAML text in the report form; "null\n" when never set.
  Result<std::string> YamlStringOfChangelog() const;
};

/// The planned changes in execution order. The executor writes outcomes into
/// the shared objects, so both reports see the same list.
using ResourceDataDiff = std::vector<std::shared_ptr<DiffAction>>;

/// A processor's note about a desired record, carried into both reports.
struct ProcessingWarning {
  std::string Msg;
  std::string TargetSystemResourceId;
};

struct StageReport {
  syncer::StageType StageType;
  std::chrono::nanoseconds ExecutionTime{0};
};

struct ExecutorOptions {
  bool DryRun = false;
  bool OutputYaml = false;
  /// Write the plan (and after execution its outcomes) as JSON beside the reports.
  bool OutputJson = false;
  std::vector<ActionExecutionType> AllowedExecutionTypes;
  bool ConfirmationBeforeStaringToExecute = false;
  /// Whether an empty desired state may plan the deletion of every existing
  /// object; otherwise such a run stops before its first change.
  bool AllowDeleteAll = false;
  /// Change types the kind plans but never carries out (KEL groups are never
  /// deleted): they are shown as "announced, not executed", are not asked
  /// about one by one and count as neither planned nor made.
  std::vector<DiffActionType> AnnouncedOnly;
  /// Whether the pre-execution report is opened with the desktop's handler
  /// before the global question; otherwise only its path is printed.
  bool OpenReports = true;
  /// Asked before each change; once it is requested the remaining changes
  /// are left undone. Null: the run is never interrupted.
  const Interruption* Interrupt = nullptr;
  /// How many changes of one phase run at the same time. 1: one after the
  /// other, in the plan's order, as the design has it.
  int Parallel = 1;
  /// For the progress of a parallel run: the clock it measures with
  /// (null: no progress shown) and whether standard output is a terminal.
  Clock* ProgressClock = nullptr;
  bool ProgressOnTerminal = false;
};

/// Input of a report generator.
struct ReportObject {
  ResourceDataDiff Diff;
  std::chrono::system_clock::time_point GenerateTime;
  std::vector<ProcessingWarning> Warnings;
  bool HasErrors = false;
};

}  // namespace syncer
}  // namespace ferroxctl
