/*
 * Test doubles for the load, process, validate and apply steps of a sync. The loader hands out one
 * shared state whose records the processor edits in place, and the CRUD double changes nothing but
 * writes each call down as text. Errors set by a test are returned in place of the normal result.
 */
#include "testing/sync_test_kind.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ferroxtest {

std::shared_ptr<entity::SharedMailbox> smb(std::int64_t id, const std::string& displayName,
                                           std::vector<std::string> members) {
  auto r = std::make_shared<entity::SharedMailbox>();
  r->Identifier = id;
  r->DisplayName = displayName;
  r->Email = fmt::format("smb{}@morna.example", id);
  r->OrgKey = "abc";
  r->OwnerGroup = "board";
  r->Description = "shared mailbox";
  r->SharedMailboxOwner = "owner1";
  r->Members = std::move(members);
  return r;
}

TestState::TestState(std::vector<std::shared_ptr<entity::ResourceData>> records, std::string kind)
    : records(std::move(records)), kind(std::move(kind)) {}

// With duplicate ids the first record wins; an unknown id gives null.
std::shared_ptr<entity::ResourceData> TestState::GetByTargetSystemId(const std::string& id) {
  for (const auto& r : records) {
    if (r->TargetSystemId() == id) return r;
  }
  return nullptr;
}

Result<std::vector<std::string>> TestState::ListTargetSystemIds() {
  if (listError) return std::unexpected(*listError);
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r->TargetSystemId());
  // Phantom ids are listed without needing a record, so looking one up can give null.
  ids.insert(ids.end(), phantomIds.begin(), phantomIds.end());
  return ids;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> TestLoader::Load() {
  if (error) return std::unexpected(*error);
  // Each load returns the same object, so edits made after one load are still there at the next.
  return state;
}

Result<std::vector<syncer::ProcessingWarning>> TestProcessor::Process(
    syncer::ResourceProcessingState& state) {
  // Counted before the error check, so failed calls count too.
  ++calls;
  if (error) return std::unexpected(*error);
  if (!appendToDisplayNames.empty()) {
    const std::vector<std::string> ids = state.ListTargetSystemIds().value();
    for (const auto& id : ids) {
      // Needs a SharedMailbox record behind every listed id; another type throws bad_cast. The
      // suffix is added again on each call.
      auto& record = dynamic_cast<entity::SharedMailbox&>(*state.GetByTargetSystemId(id));
      record.DisplayName += appendToDisplayNames;
    }
  }
  return warnings;
}

Result<void> TestValidator::Validate(syncer::ResourceProcessingState&) {
  ++calls;
  if (error) return std::unexpected(*error);
  return {};
}

namespace {

std::string joined(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

}  // namespace

Result<void> TestCrud::note(std::string call) {
  // Logged before anything can refuse it, so the list holds attempts, not successes. The hook also
  // runs for calls that are then refused.
  calls.push_back(call);
  if (onCall) onCall(call);
  for (const auto& prefix : failing) {
    // Matching by prefix lets "delete " refuse every deletion, while a longer prefix narrows it to
    // one id.
    if (call.starts_with(prefix)) return ferroxctl::fail("{} refused", call);
  }
  return {};
}

// The id comes from the record here, whereas updates and deletions log the id they are passed.
Result<void> TestCrud::Create(entity::ResourceData& record) {
  return note("create " + record.TargetSystemId());
}
Result<void> TestCrud::Delete(const std::string& id, entity::ResourceData&) {
  return note("delete " + id);
}
Result<void> TestCrud::Update(const std::string& id, entity::ResourceData&) {
  return note("update " + id);
}
// Members appear in the order given: adding a and b to x1 is noted as "add x1 [a b]".
Result<void> TestCrud::AddMembers(const std::string& id, const std::vector<std::string>& members) {
  return note("add " + id + " " + joined(members));
}
Result<void> TestCrud::RemoveMembers(const std::string& id,
                                     const std::vector<std::string>& members) {
  return note("remove " + id + " " + joined(members));
}

}  // namespace ferroxtest
