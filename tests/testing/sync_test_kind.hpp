#pragma once

// A small kind for driving the sync engine in tests: states and loaders over
// shared-mailbox records, scripted processors, and a Crud/MemberChanger that
// records its calls and fails where told to.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"
#include "testing/recording_opener.hpp"

namespace ferroxtest {

using ferroxctl::Error;
using ferroxctl::Result;
namespace syncer = ferroxctl::syncer;
namespace entity = ferroxctl::entity;

/// A shared mailbox with the fields the engine tests look at.
std::shared_ptr<entity::SharedMailbox> smb(std::int64_t id, const std::string& displayName,
                                           std::vector<std::string> members = {});

/// Records in id order; a state can be told to fail listing its ids.
class TestState : public syncer::ResourceProcessingState {
 public:
  explicit TestState(std::vector<std::shared_ptr<entity::ResourceData>> records = {},
                     std::string kind = "smb");
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return kind; }

  std::vector<std::shared_ptr<entity::ResourceData>> records;
  std::string kind;
  std::optional<Error> listError;
  /// Ids listed but not held (a state breaking its contract).
  std::vector<std::string> phantomIds;
};

class TestLoader : public syncer::Loader {
 public:
  explicit TestLoader(std::shared_ptr<TestState> state) : state(std::move(state)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

  std::shared_ptr<TestState> state;
  std::optional<Error> error;
};

class TestProcessor : public syncer::Processor {
 public:
  explicit TestProcessor(std::string description,
                         std::vector<syncer::ProcessingWarning> warnings = {})
      : description(std::move(description)), warnings(std::move(warnings)) {}
  std::string Description() override { return description; }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

  std::string description;
  std::vector<syncer::ProcessingWarning> warnings;
  std::optional<Error> error;
  int calls = 0;
  /// Desired display names are suffixed with this, to show processors run in order.
  std::string appendToDisplayNames;
};

class TestValidator : public syncer::Validator {
 public:
  Result<void> Validate(syncer::ResourceProcessingState&) override;
  std::optional<Error> error;
  int calls = 0;
};

/// Records every call as "create 7", "delete 7", "update 7", "add 7 [a b]",
/// "remove 7 [a]"; a call whose text starts with an entry of `failing` fails
/// with "<call> refused".
class TestCrud : public syncer::Crud, public syncer::MemberChanger {
 public:
  Result<void> Create(entity::ResourceData& record) override;
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  Result<void> AddMembers(const std::string& id, const std::vector<std::string>& members) override;
  Result<void> RemoveMembers(const std::string& id,
                             const std::vector<std::string>& members) override;

  std::vector<std::string> calls;
  std::set<std::string> failing;
  /// Called with each call's text as it is made (e.g. to raise an interrupt).
  std::function<void(const std::string& call)> onCall;

 private:
  Result<void> note(std::string call);
};

}  // namespace ferroxtest
