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

/// Renders the report (YAML when `outputYaml`, else HTML from the template)
/// and writes it into "tmp/", which must exist. Gives the file name. A file of
/// the same name (same second, same type) is overwritten.
Result<std::string> writeReportToFile(const SyncIo& io, bool outputYaml, const std::string& typeStr,
                                      const ResourceDataDiff& diff,
                                      const std::vector<ProcessingWarning>& warnings);

}  // namespace ferroxctl::syncer
