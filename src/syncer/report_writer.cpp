/*
 * Turns a list of planned changes into a report file under "tmp/" in io's directory. The writer
 * gathers diff, warnings and error flag into a ReportObject, has the YAML or HTML generator render
 * it, and only then picks a name and writes, so a failed rendering creates no file.
 */
#include "syncer/report_writer.hpp"

#include <algorithm>
#include <ctime>

#include "support/clock.hpp"
#include "support/files.hpp"
#include "syncer/report_html.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl::syncer {

std::string reportFileName(const SyncIo& io, std::chrono::system_clock::time_point at,
                           const std::string& typeStr, const std::string& ending) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(at);
  // localtime_r fills this caller-owned struct instead of a buffer shared by the whole process.
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  return io.path(std::string("tmp/") + stamp + "-" + typeStr + "-" + ending);
}

std::string reportFileName(const SyncIo& io, std::chrono::system_clock::time_point at,
                           const std::string& typeStr, bool yaml) {
  // The explicit std::string picks the other overload: a bare literal would convert to bool first
  // and call this function again without end.
  return reportFileName(io, at, typeStr, std::string(yaml ? "report.yaml" : "report.html"));
}

Result<std::string> writeReportToFile(const SyncIo& io, bool outputYaml, const std::string& typeStr,
                                      const ResourceDataDiff& diff,
                                      const std::vector<ProcessingWarning>& warnings) {
  ReportObject report;
  report.Diff = diff;
  report.Warnings = warnings;
  // One failed change is enough; skipped or unexecuted ones do not count, and an empty diff gives
  // false.
  report.HasErrors = std::any_of(
      diff.begin(), diff.end(), [](const auto& a) { return a->ExecutionResult == ExecutionError; });
  report.GenerateTime = io.clock.now();
  auto generator = outputYaml ? NewYamlReportGenerator() : NewHtmlReportGenerator(io.workDir);
  auto text = generator->Generate(report);
  if (!text) return wrap(text.error(), "Failed to generate report: {}\n");

  const std::string name = reportFileName(io, io.clock.now(), typeStr, outputYaml);
  auto written = writeNewFileAtomically(name, *text, 0644);
  if (!written) return wrap(written.error(), "Failed to write report file: {}\n");
  return *written;
}

}  // namespace ferroxctl::syncer
