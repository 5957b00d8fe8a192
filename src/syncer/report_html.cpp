/*
 * Turns a report into the data tree of a mustache template and renders it as HTML. Generate reads
 * the template, htmlReportData builds one view per change and sorts copies of it into the lists of
 * all changes, deletes and failures, and the strict renderer joins the two. The first error at any
 * stage is returned in place of a report. Names set here are the template's interface, so renaming
 * one means changing the template too.
 */
#include "syncer/report_html.hpp"

#include <fmt/format.h>

#include <ctime>
#include <map>

#include "support/files.hpp"
#include "support/templates.hpp"
#include "support/text.hpp"
#include "syncer/outcome.hpp"
#include "syncer/record_view.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl::syncer {
namespace mustache = kainjow::mustache;
namespace {

constexpr const char* templateName = "change-report.html";

// Mustache can't compare values, so every condition the template needs has to arrive as a flag
// computed here.
mustache::data flag(bool b) {
  return b ? mustache::data::type::bool_true : mustache::data::type::bool_false;
}

// A list never set and an empty one both become an empty list; the template can't tell them apart.
mustache::data textList(const std::optional<std::vector<std::string>>& items) {
  return templateList(items.value_or(std::vector<std::string>{}));
}

// Texts are taken as they are because dump would put them in quotes; other values take their JSON
// form, so the number 7 gives 7 and a list gives its brackets.
std::string displayValue(const nlohmann::json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

mustache::data changeView(const Change& change, const ResourceData* record) {
  // The values below must be read from this form, not from the change itself, or secrets would
  // reach the page. It is const, so indexing can't add a key: "from" and "to" both have to be
  // present.
  const nlohmann::json shown = reportFormOf(change, record);  // hides secret values
  const std::string path = join(change.Path, ".");
  mustache::data v;
  v.set("Type", change.Type);
  v.set("Path", path);
  // The flag keeps null apart from an empty text, since both give an empty From.
  v.set("FromIsNull", flag(shown["from"].is_null()));
  v.set("From", shown["from"].is_null() ? std::string() : displayValue(shown["from"]));
  v.set("ToIsNull", flag(shown["to"].is_null()));
  v.set("To", shown["to"].is_null() ? std::string() : displayValue(shown["to"]));
  return v;
}

// Index is the zero-based position in the report's Diff. It stays the same in each list the view
// is copied to, so the entries of one change can be matched.
Result<mustache::data> actionView(const DiffAction& a, size_t index) {
  auto data = a.YamlStringOfData();
  if (!data) return std::unexpected(data.error());
  auto changelog = a.YamlStringOfChangelog();
  if (!changelog) return std::unexpected(changelog.error());
  mustache::data v;
  v.set("Index", std::to_string(index));
  v.set("Type", a.Type);
  v.set("TargetSystemResourceId", a.TargetSystemResourceId);
  v.set("Email", a.Email);
  v.set("Msg", a.Msg);
  v.set("ExecutionResult", a.ExecutionResult);
  // An error outranks the announcement: an announced change with an error result shows that
  // result, with any other result it reads "Announced, not executed", and with none the text stays
  // empty. IsSuccess, IsError and IsSkipped below still follow the raw result.
  const bool announcedOnly = a.Announced && a.ExecutionResult != ExecutionError;
  v.set("OutcomeText", announcedOnly && !a.ExecutionResult.empty()
                           ? std::string("Announced, not executed")
                           : a.ExecutionResult);
  v.set("IsCreate", flag(a.Type == DiffCreate));
  v.set("IsUpdate", flag(a.Type == DiffUpdate));
  // An announced delete is not flagged as a delete, in line with the Deletes list and DeleteCount,
  // which leave it out as well.
  v.set("IsDelete", flag(a.Type == DiffDelete && !a.Announced));
  v.set("IsAnnounced", flag(a.Announced));
  v.set("IsMemberUpdate", flag(a.Type == DiffMemberUpdate));
  v.set("HasOutcome", flag(!a.ExecutionResult.empty()));
  v.set("IsSuccess", flag(a.ExecutionResult == ExecutionSuccess));
  v.set("IsError", flag(a.ExecutionResult == ExecutionError));
  v.set("IsSkipped", flag(a.ExecutionResult == ExecutionSkipped));
  v.set("HasMsg", flag(!a.Msg.empty()));
  v.set("HasData", flag(a.Data != nullptr));
  v.set("YamlStringOfData", *data);
  v.set("HasChangelog", flag(a.Changelog && !a.Changelog->empty()));
  v.set("YamlStringOfChangelog", *changelog);
  mustache::data changes{mustache::data::type::list};
  if (a.Changelog) {
    // The record goes along because it tells which fields are secret.
    for (const Change& c : *a.Changelog) changes.push_back(changeView(c, a.Data.get()));
  }
  v.set("Changes", changes);
  v.set("HasMembersToAdd", flag(a.MembersToAdd && !a.MembersToAdd->empty()));
  v.set("MembersToAdd", textList(a.MembersToAdd));
  v.set("MembersToAddCount", std::to_string(a.MembersToAdd ? a.MembersToAdd->size() : 0));
  v.set("HasMembersToRemove", flag(a.MembersToRemove && !a.MembersToRemove->empty()));
  v.set("MembersToRemove", textList(a.MembersToRemove));
  v.set("MembersToRemoveCount", std::to_string(a.MembersToRemove ? a.MembersToRemove->size() : 0));
  return v;
}

// Uses the time zone of the host and appends its offset, so the time stays unambiguous when the
// report is read elsewhere. The text takes about 25 characters, well within the buffer.
std::string localTimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &local);
  return buf;
}

}  // namespace

Result<mustache::data> htmlReportData(const ReportObject& report) {
  mustache::data root;
  std::map<std::string, size_t> byType;
  mustache::data diff{mustache::data::type::list}, deletes{mustache::data::type::list},
      failures{mustache::data::type::list};
  // One view can land in several lists: a delete that was not merely announced and that failed is
  // in Diff, Deletes and Failures.
  for (size_t i = 0; i < report.Diff.size(); ++i) {
    const DiffAction& a = *report.Diff[i];
    auto view = actionView(a, i);
    if (!view) return std::unexpected(view.error());
    // Announced changes are counted under their own key whatever their type: three deletes, one of
    // them announced, give a DeleteCount of 2 and an AnnouncedCount of 1. Total still covers all
    // three.
    byType[a.Announced ? std::string("announced") : a.Type]++;
    if (a.Type == DiffDelete && !a.Announced) deletes.push_back(*view);
    if (a.ExecutionResult == ExecutionError) failures.push_back(*view);
    diff.push_back(*view);
  }
  mustache::data warnings{mustache::data::type::list};
  for (const auto& w : report.Warnings) {
    mustache::data v;
    v.set("Msg", w.Msg);
    v.set("TargetSystemResourceId", w.TargetSystemResourceId);
    v.set("HasTargetSystemResourceId", flag(!w.TargetSystemResourceId.empty()));
    warnings.push_back(v);
  }
  const size_t total = report.Diff.size();
  root.set("GenerateTime", localTimeText(report.GenerateTime));
  root.set("HasErrors", flag(report.HasErrors));
  root.set("Total", std::to_string(total));
  root.set("HasChanges", flag(total > 0));
  root.set("Diff", diff);
  // Indexing adds a missing key with the value 0, so a type that doesn't occur is reported as "0";
  // this is why the map is taken by non-const reference.
  auto count = [](std::map<std::string, size_t>& m, const char* key) {
    return std::to_string(m[key]);
  };
  root.set("CreateCount", count(byType, DiffCreate));
  root.set("UpdateCount", count(byType, DiffUpdate));
  root.set("DeleteCount", count(byType, DiffDelete));
  root.set("MemberUpdateCount", count(byType, DiffMemberUpdate));
  root.set("HasDeletes", flag(byType[DiffDelete] > 0));
  root.set("AnnouncedCount", count(byType, "announced"));
  root.set("HasAnnounced", flag(byType["announced"] > 0));
  root.set("Deletes", deletes);
  // A report written after execution has an outcome on every change that ran.
  const OutcomeCounts outcomes = countOutcomes(report.Diff);
  // True as soon as one change has an outcome. With no changes at all it is 0 < 0, so an empty
  // report never counts as executed.
  root.set("Executed", flag(outcomes.notExecuted < total));
  root.set("SuccessCount", std::to_string(outcomes.succeeded));
  root.set("ErrorCount", std::to_string(outcomes.failed));
  root.set("SkippedCount", std::to_string(outcomes.skipped));
  root.set("NotExecutedCount", std::to_string(outcomes.notExecuted));
  root.set("Failures", failures);
  root.set("HasWarnings", flag(!report.Warnings.empty()));
  root.set("WarningCount", std::to_string(report.Warnings.size()));
  root.set("Warnings", warnings);
  return root;
}

HtmlReportGenerator::HtmlReportGenerator(std::string templatePath)
    : templatePath(std::move(templatePath)) {}

Result<std::string> HtmlReportGenerator::Generate(const ReportObject& report) {
  // Read on every call, so an edited template takes effect without a new generator, and a missing
  // one shows up only here, not at construction.
  auto text = readFile(templatePath);
  if (!text) return std::unexpected(text.error());
  auto data = htmlReportData(report);
  if (!data) return std::unexpected(data.error());
  return renderStrictTemplate(templateName, *text, *data);
}

std::shared_ptr<ReportGenerator> NewHtmlReportGenerator() { return NewHtmlReportGenerator(""); }

// The path is joined as text: an empty workDir gives "./templates/change-report.html", which is
// resolved against the directory current when Generate runs.
std::shared_ptr<ReportGenerator> NewHtmlReportGenerator(const std::string& workDir) {
  return std::make_shared<HtmlReportGenerator>((workDir.empty() ? std::string(".") : workDir) +
                                               "/templates/change-report.html");
}

}  // namespace ferroxctl::syncer
