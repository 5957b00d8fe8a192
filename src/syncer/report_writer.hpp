#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "syncer/sync_io.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// "tmp/<local time with numeric zone>-<typeStr>-report.<ext>" below io's
/// directory, e.g. ./tmp/2022-08-01T14:05:09+0200-pre-execution-report.html.
std::string reportFileName(const SyncIo& io, std::chrono::system_clock::time_point at,
                           const std::string& typeStr, bool yaml);
/// The same with another ending than "report.yaml" or "report.html"
/// ("plan.json").
std::string reportFileName(const SyncIo& io, std::chrono::system_clock::time_point at,
                           const std::string& typeStr, const std::string& ending);

/// Renders the report (YAML when `outputYaml`, else HTML from the template)
/// and writes it into "tmp/", which must exist, in one step with mode 0644.
/// Gives the file name; when a report of the same name exists (same second,
/// same type), the new one is numbered ("…-report-2.html") instead of
/// replacing it.
Result<std::string> writeReportToFile(const SyncIo& io, bool outputYaml, const std::string& typeStr,
                                      const ResourceDataDiff& diff,
                                      const std::vector<ProcessingWarning>& warnings);

}  // namespace ferroxctl::syncer
