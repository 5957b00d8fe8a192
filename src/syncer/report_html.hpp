#pragma once

#include <kainjow/mustache.hpp>
#include <memory>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl::syncer {

/// The data the change-report template sees (documented in the template).
Result<kainjow::mustache::data> htmlReportData(const ReportObject& report);

/// The HTML report, rendered from a template file read at every generation.
class HtmlReportGenerator : public ReportGenerator {
 public:
  explicit HtmlReportGenerator(std::string templatePath);
  Result<std::string> Generate(const ReportObject& report) override;

 private:
  std::string templatePath;
};

/// The generator over "templates/change-report.html" of the working directory.
std::shared_ptr<ReportGenerator> NewHtmlReportGenerator();
/// The same below `workDir` (empty: the working directory).
std::shared_ptr<ReportGenerator> NewHtmlReportGenerator(const std::string& workDir);

}  // namespace ferroxctl::syncer
