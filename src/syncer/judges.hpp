#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::syncer {

/// Services a change needs, looked up by the change's type, else by the
/// dotted paths of its changelog (exact text, no patterns).
class ExecutionTypeJudgeImpl : public ExecutionTypeJudge {
 public:
  using Map = std::map<std::string, std::vector<ActionExecutionType>>;
  ExecutionTypeJudgeImpl(Map actionTypeBased, Map changelogPathBased);
  Result<std::vector<ActionExecutionType>> GetExecutionType(const DiffAction& action) override;

 private:
  Map actionTypeBased;
  Map changelogPathBased;
};

std::shared_ptr<ExecutionTypeJudge> NewExecutionTypeJudgeImpl(
    ExecutionTypeJudgeImpl::Map actionTypeBased, ExecutionTypeJudgeImpl::Map changelogPathBased);

/// Confirmation for the change types listed.
class ConfirmationJudgeImpl : public ConfirmationJudge {
 public:
  explicit ConfirmationJudgeImpl(std::vector<DiffActionType> needConfirmation);
  bool NeedsConfirmation(const DiffAction& action) override;

 private:
  std::vector<DiffActionType> needConfirmation;
};

std::shared_ptr<ConfirmationJudge> NewConfirmationJudgeImpl(
    std::vector<DiffActionType> needConfirmation);

/// Shows the change to the operator and asks "[y]: "; only "y" confirms and
/// end of input counts as no.
class UserActionConfirmation : public ActionConfirmation {
 public:
  explicit UserActionConfirmation(Console& console);
  bool Confirmation(const DiffAction& action) override;

 private:
  Console& console_;
};

}  // namespace ferroxctl::syncer
