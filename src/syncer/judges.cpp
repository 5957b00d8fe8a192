/*
 * Decides, for one change at a time, which services it needs and whether the operator agrees to
 * it. One judge works from two lookup tables, another from a list of change types, and the third
 * shows the change at the console and reads an answer. They hand back their verdict and leave the
 * change itself as it was.
 */
#include "syncer/judges.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "support/console.hpp"
#include "support/text.hpp"
#include "syncer/printing.hpp"
#include "syncer/prompt.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {

ExecutionTypeJudgeImpl::ExecutionTypeJudgeImpl(Map actionTypeBased, Map changelogPathBased)
    : actionTypeBased(std::move(actionTypeBased)),
      changelogPathBased(std::move(changelogPathBased)) {}

Result<std::vector<ActionExecutionType>> ExecutionTypeJudgeImpl::GetExecutionType(
    const DiffAction& action) {
  // An entry for the type settles the matter: the changelog is then not read, so path entries
  // cannot add services to it.
  if (auto it = actionTypeBased.find(action.Type); it != actionTypeBased.end()) return it->second;
  // An absent changelog is an error, while one that is present but empty passes the loop and gives
  // an empty list.
  if (!action.Changelog) return fail("Could not determine execution type.\n");
  std::vector<ActionExecutionType> types;
  for (const Change& change : *action.Changelog) {
    const std::string path = join(change.Path, ".");
    auto it = changelogPathBased.find(path);
    // One unknown path fails the whole change, even when earlier paths were found.
    if (it == changelogPathBased.end())
      return fail("Could not find specification for path {}\n", path);
    for (const auto& type : it->second) {
      // Keeps first-seen order without duplicates: paths giving {A, B} and {B, C} yield A, B, C.
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
  }
  return types;
}

std::shared_ptr<ExecutionTypeJudge> NewExecutionTypeJudgeImpl(
    ExecutionTypeJudgeImpl::Map actionTypeBased, ExecutionTypeJudgeImpl::Map changelogPathBased) {
  return std::make_shared<ExecutionTypeJudgeImpl>(std::move(actionTypeBased),
                                                  std::move(changelogPathBased));
}

ConfirmationJudgeImpl::ConfirmationJudgeImpl(std::vector<DiffActionType> needConfirmation)
    : needConfirmation(std::move(needConfirmation)) {}

bool ConfirmationJudgeImpl::NeedsConfirmation(const DiffAction& action) {
  return std::find(needConfirmation.begin(), needConfirmation.end(), action.Type) !=
         needConfirmation.end();
}

std::shared_ptr<ConfirmationJudge> NewConfirmationJudgeImpl(
    std::vector<DiffActionType> needConfirmation) {
  return std::make_shared<ConfirmationJudgeImpl>(std::move(needConfirmation));
}

UserActionConfirmation::UserActionConfirmation(Console& console) : console_(console) {}

bool UserActionConfirmation::Confirmation(const DiffAction& action) {
  std::ostream& out = console_.out();
  if (action.Data) {
    out << "After the execution the data will be: " << describeRecord(*action.Data) << "\n";
  }
  if (action.Changelog) {
    out << "After the execution the following changes will be applied: "
        << changelogText(*action.Changelog, action.Data.get()) << "\n";
  }
  const std::optional<std::string> answer = promptAnswer(console_);
  // Without an answer the method returns before the "Skipping" line, which is printed for answers
  // other than "y".
  if (!answer) return false;
  if (*answer == "y") {
    out << "Action will be executed\n";
    return true;
  }
  out << "Skipping the action\n";
  return false;
}

}  // namespace ferroxctl::syncer
