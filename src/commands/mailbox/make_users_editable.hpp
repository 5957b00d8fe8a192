#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::mailbox {

/// The institution group whose members the tool may edit.
inline constexpr const char* kTemporaryMailGroup = "morna-temp-mailuser";

/// Adds every desired mailbox account and its owner to the temporary mail
/// group, so the institution lets the tool edit them. It runs while
/// processing, so it changes the group in a dry run too (the one change a dry
/// run makes, announced as such): the later reads need the accounts there.
class MakeUsersEditableProcessor : public syncer::Processor {
 public:
  /// The group's member account names, or nothing when it does not exist.
  using GetMembers =
      std::function<Result<std::optional<std::vector<std::string>>>(const std::string&)>;
  using AddMembers =
      std::function<Result<void>(const std::string&, const std::vector<std::string>&)>;

  MakeUsersEditableProcessor(GetMembers get, AddMembers add, Console& console, bool dryRun)
      : get(std::move(get)), add(std::move(add)), console(console), dryRun(dryRun) {}
  std::string Description() override {
    return "Ensures that the users are editable in the kel system";
  }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  GetMembers get;
  AddMembers add;
  Console& console;
  bool dryRun;
};

}  // namespace ferroxctl::mailbox
