/*
 * Collects a diff and its warnings into a ReportObject, renders it as YAML or HTML and writes the
 * text to a file named after the local time. Rendering finishes before the file is opened, so a
 * failed render does not truncate an existing report. Each failure comes back as a Result whose
 * message names the step.
 */
#include "syncer/report_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "support/clock.hpp"
#include "syncer/report_html.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl::syncer {
namespace {

constexpr size_t bufferSize = 4096;

Result<void> writeAll(int fd, const std::string& text) {
  // A write may take fewer bytes than offered, so the position moves by the returned count. With
  // full writes, 10000 bytes go out as 4096, 4096 and 1808; empty text makes no call.
  for (size_t done = 0; done < text.size();) {
    const size_t chunk = std::min(bufferSize, text.size() - done);
    const ssize_t n = ::write(fd, text.data() + done, chunk);
    if (n < 0) {
      // A signal interrupted the call before it wrote anything, so the same chunk is tried again.
      if (errno == EINTR) continue;
      return fail("{}", std::strerror(errno));
    }
    done += size_t(n);
  }
  return {};
}

}  // namespace

std::string reportFileName(const SyncIo& io, std::chrono::system_clock::time_point at,
                           const std::string& typeStr, bool yaml) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  return io.path(std::string("tmp/") + stamp + "-" + typeStr + "-report." +
                 (yaml ? "yaml" : "html"));
}

Result<std::string> writeReportToFile(const SyncIo& io, bool outputYaml, const std::string& typeStr,
                                      const ResourceDataDiff& diff,
                                      const std::vector<ProcessingWarning>& warnings) {
  ReportObject report;
  report.Diff = diff;
  report.Warnings = warnings;
  // An empty diff gives false, and skipped actions do not count as errors.
  report.HasErrors = std::any_of(
      diff.begin(), diff.end(), [](const auto& a) { return a->ExecutionResult == ExecutionError; });
  report.GenerateTime = io.clock.now();
  auto generator = outputYaml ? NewYamlReportGenerator() : NewHtmlReportGenerator(io.workDir);
  auto text = generator->Generate(report);
  if (!text) return wrap(text.error(), "Failed to generate report: {}\n");

  const std::string name = reportFileName(io, io.clock.now(), typeStr, outputYaml);
  // The process umask narrows the mode: 0777 under umask 027 creates a file with 0750.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  if (fd < 0) return fail("Failed to write report file: open {}: {}\n", name, std::strerror(errno));
  auto written = writeAll(fd, *text);
  // Closing comes before the write result is examined, so the descriptor is released on both
  // paths. The write error's text was already captured in writeAll.
  const bool closed = ::close(fd) == 0;
  if (!written)
    return wrap(written.error(), "Failed to write report to file: write {}: {}\n", name);
  if (!closed)
    return fail("Failed to write report to file: close {}: {}\n", name, std::strerror(errno));
  return name;
}

}  // namespace ferroxctl::syncer
