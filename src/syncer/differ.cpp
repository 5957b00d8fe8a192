/*
 * Turns an existing and a desired state of one kind into an ordered list of changes. DifferImpl
 * walks the desired ids first, planning a create for an id the existing state lacks and an update
 * or member-update for one held by both, then walks the existing ids for deletes. Whether a shared
 * record needs an update is decided by the DiffResource it was given; DiffResourceImpl compares
 * the whole records and keeps the changes that fall on its update paths. Member lists bypass those
 * paths and are compared here as sets of names.
 */
#include "syncer/differ.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <unordered_set>

#include "entity/resource_data.hpp"
#include "support/text.hpp"
#include "syncer/errors.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {
namespace {

// The elements of `from` that `other` does not hold, in `from`'s order, with
// repeats kept. Member names (accounts, groups, addresses) are matched without regard to
// the case of their ASCII letters, as the directory matches them: each side
// keeps its own spelling, so a member is added as desired and removed as the
// directory spells it, and a name in other letters is no change.
std::vector<std::string> missingFrom(const std::vector<std::string>& from,
                                     const std::vector<std::string>& other) {
  std::unordered_set<std::string> present;
  present.reserve(other.size());
  for (const auto& m : other) present.insert(lowerAscii(m));
  std::vector<std::string> out;
  // With `from` {OldOne, Kept} and `other` {kept, NewOne} only OldOne comes out; with the
  // arguments swapped, NewOne does. That is how one function serves both adds and removes.
  for (const auto& m : from) {
    if (!present.contains(lowerAscii(m))) out.push_back(m);
  }
  return out;
}

// A record for which memberIdentifiersOf yields no value counts as having no members.
std::vector<std::string> membersOf(const ResourceData& record) {
  return memberIdentifiersOf(record).value_or(std::vector<std::string>{});
}

}  // namespace

DifferImpl::DifferImpl(std::shared_ptr<DiffResource> resourceDiffer, bool hasMembers,
                       std::vector<DiffActionType> ignoreActions)
    : resourceDiffer(std::move(resourceDiffer)),
      hasMembers(hasMembers),
      ignoreActions(std::move(ignoreActions)) {}

Result<ResourceDataDiff> DifferImpl::Diff(ResourceProcessingState& current,
                                          ResourceProcessingState& target) {
  if (current.Type() != target.Type()) {
    return fail("Diff can not be called with resource processing states of different type.\n");
  }
  const std::string kind = current.Type();
  auto targetIds = target.ListTargetSystemIds();
  if (!targetIds) {
    return std::unexpected(
        diffError(kind, "Failed to get ids of target resources", &targetIds.error()));
  }
  auto currentIds = current.ListTargetSystemIds();
  if (!currentIds) {
    return std::unexpected(
        diffError(kind, "Failed to get ids of current resources", &currentIds.error()));
  }
  ResourceDataDiff out;
  for (const std::string& id : *targetIds) {
    std::shared_ptr<ResourceData> desired = target.GetByTargetSystemId(id);
    // A desired id without a record fails the whole plan, while an existing id without one is
    // skipped further down, since it leaves nothing to delete.
    if (!desired)
      return std::unexpected(diffError(kind, "Could not find the resource object", nullptr));
    if (std::shared_ptr<ResourceData> existing = current.GetByTargetSystemId(id)) {
      if (auto r = diffPresent(kind, id, *existing, desired, out); !r)
        return std::unexpected(r.error());
    } else {
      appendCreate(id, desired, out);
    }
  }
  // Deletes come after every desired id, in the order of the existing state. A record whose id
  // changed therefore appears as a create of the new id followed by a delete of the old one.
  for (const std::string& id : *currentIds) {
    if (target.GetByTargetSystemId(id)) continue;
    std::shared_ptr<ResourceData> existing = current.GetByTargetSystemId(id);
    if (!existing) continue;  // listed but not held: there is nothing to delete
    auto action = std::make_shared<DiffAction>();
    action->Type = DiffDelete;
    action->TargetSystemResourceId = id;
    action->Email = existing->GetEmailAddress();
    action->Data = existing;
    out.push_back(std::move(action));
  }
  // Ignored types are dropped only after planning, so a field comparison that fails still fails
  // the plan even when updates are ignored.
  if (!ignoreActions.empty()) {
    std::erase_if(out, [this](const std::shared_ptr<DiffAction>& a) {
      return std::find(ignoreActions.begin(), ignoreActions.end(), a->Type) != ignoreActions.end();
    });
  }
  return out;
}

Result<void> DifferImpl::diffPresent(const std::string& kind, const std::string& id,
                                     ResourceData& existing,
                                     const std::shared_ptr<ResourceData>& desired,
                                     ResourceDataDiff& out) {
  auto changelog = resourceDiffer->Diff(existing, *desired);
  if (!changelog) {
    return std::unexpected(
        diffError(kind, "Failed to generate diff beteween resource objects", &changelog.error()));
  }
  // An empty changelog means no difference on the update paths. The member lists are still
  // compared below, so one id can yield an update followed by a member-update.
  if (!changelog->empty()) {
    auto action = std::make_shared<DiffAction>();
    action->Type = DiffUpdate;
    action->TargetSystemResourceId = id;
    action->Email = desired->GetEmailAddress();
    action->Data = desired;
    action->Changelog = std::move(*changelog);
    out.push_back(std::move(action));
  }
  if (!hasMembers) return {};
  const std::vector<std::string> want = membersOf(*desired);
  const std::vector<std::string> have = membersOf(existing);
  // Identical lists end here without building any lookup sets.
  if (want == have) return {};
  std::vector<std::string> toAdd = missingFrom(want, have);
  std::vector<std::string> toRemove = missingFrom(have, want);
  // Lists that differ just in order, repeats or ASCII case pass the test above but leave nothing
  // to add or remove.
  if (toAdd.empty() && toRemove.empty()) return {};
  // Data stays unset here. Both member lists are set even if one is empty, unlike the
  // member-update that follows a create, which has no removal list.
  auto action = std::make_shared<DiffAction>();
  action->Type = DiffMemberUpdate;
  action->TargetSystemResourceId = id;
  action->Email = desired->GetEmailAddress();
  action->MembersToAdd = std::move(toAdd);
  action->MembersToRemove = std::move(toRemove);
  out.push_back(std::move(action));
  return {};
}

// Puts the create ahead of its member-update, because changes are executed in order and the record
// has to exist before members can be added to it.
void DifferImpl::appendCreate(const std::string& id, const std::shared_ptr<ResourceData>& desired,
                              ResourceDataDiff& out) {
  auto action = std::make_shared<DiffAction>();
  action->Type = DiffCreate;
  action->TargetSystemResourceId = id;
  action->Email = desired->GetEmailAddress();
  action->Data = desired;
  out.push_back(std::move(action));
  if (!hasMembers) return;
  std::vector<std::string> desiredMembers = membersOf(*desired);
  if (desiredMembers.empty()) return;
  auto members = std::make_shared<DiffAction>();
  members->Type = DiffMemberUpdate;
  members->TargetSystemResourceId = id;
  // The last element is still the create appended above; this must be read before the
  // member-update is pushed.
  members->Email = out.back()->Email;
  members->MembersToAdd = std::move(desiredMembers);
  out.push_back(std::move(members));
}

std::shared_ptr<DifferImpl> NewDefaultDiffer(std::shared_ptr<DiffResource> resourceDiffer,
                                             bool hasMembers,
                                             std::vector<DiffActionType> ignoreActions) {
  return std::make_shared<DifferImpl>(std::move(resourceDiffer), hasMembers,
                                      std::move(ignoreActions));
}

DiffResourceImpl::DiffResourceImpl(std::vector<std::string> updatePaths)
    : updatePaths(std::move(updatePaths)) {
  // The parameter of the same name has already been moved from, so the loop has to read the
  // member.
  for (const std::string& path : this->updatePaths) {
    std::vector<std::unique_ptr<re2::RE2>> elements;
    size_t start = 0;
    while (true) {
      size_t dot = path.find('.', start);
      // For the last element `dot` is npos and the oversized length makes substr run to the end:
      // "MailBase.Email" gives "MailBase", then "Email". Every dot splits, even one meant as part
      // of an expression. A malformed expression is kept quietly and reported by Diff.
      elements.push_back(std::make_unique<re2::RE2>(path.substr(start, dot - start), RE2::Quiet));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    patterns.push_back(std::move(elements));
  }
}

// Defined here because the header only forward-declares re2::RE2, and destroying the unique_ptrs
// needs the complete type.
DiffResourceImpl::~DiffResourceImpl() = default;

bool DiffResourceImpl::matches(const std::vector<std::unique_ptr<re2::RE2>>& pattern,
                               const Change& change) const {
  // A path with three elements cannot match a change with two; this check also keeps the index
  // below in range.
  if (change.Path.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (!RE2::PartialMatch(change.Path[i], *pattern[i])) return false;
  }
  return true;
}

Result<Changelog> DiffResourceImpl::Diff(const ResourceData& current, const ResourceData& should) {
  // All paths are checked before any comparison, so a malformed one fails even for equal records.
  // `patterns` and `updatePaths` run in parallel, which lets the message quote the path as given.
  for (size_t p = 0; p < patterns.size(); ++p) {
    for (const auto& element : patterns[p]) {
      if (!element->ok()) {
        return fail("Failed to generate diff: invalid update path {:?}: {}\n", updatePaths[p],
                    element->error());
      }
    }
  }
  auto all = diffRecordFields(current, should);
  if (!all) return wrap(all.error(), "Failed to generate diff: {}\n");
  Changelog selected;
  // The result is grouped by update path, not by record order, and a change that falls on two
  // paths is listed twice.
  for (const auto& pattern : patterns) {
    for (const Change& change : *all) {
      if (matches(pattern, change)) selected.push_back(change);
    }
  }
  return selected;
}

std::shared_ptr<DiffResourceImpl> NewDiffResourceImpl(std::vector<std::string> updatePaths) {
  return std::make_shared<DiffResourceImpl>(std::move(updatePaths));
}

}  // namespace ferroxctl::syncer
