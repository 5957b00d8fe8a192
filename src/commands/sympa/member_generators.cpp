/*
 * Builds the filters that pick membership rows for a list. The simple ones wrap a yes-or-no test
 * in a shared copying helper, while the difference runs two finished filters on the same input.
 * Every filter owns its arguments and leaves the input unchanged.
 */
#include "commands/sympa/member_generators.hpp"

#include <algorithm>

namespace ferroxctl::sympa {
namespace {

// The test is moved into the returned filter, which may be called long after this function has
// ended. The filter itself can not fail; the Result type is there for the common signature.
MemberFilter selecting(std::function<bool(const UserData&)> keep) {
  return
      [keep = std::move(keep)](const std::vector<UserData>& rows) -> Result<std::vector<UserData>> {
        std::vector<UserData> out;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), keep);
        return out;
      };
}

// Year 2 takes semesters 3 and 4. Years start at 1: year 0 would match -1, the value for a missing
// semester.
bool inYear(std::int32_t semester, int year) {
  if (year >= 3) return semester >= 5;
  return semester == 2 * year - 1 || semester == 2 * year;
}

bool oneOf(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

MemberFilter allMembersGenerator() {
  return [](const std::vector<UserData>& rows) -> Result<std::vector<UserData>> { return rows; };
}

MemberFilter fvMemberGenerator(std::string fv) {
  return selecting([fv = std::move(fv)](const UserData& u) { return u.FvIdentifier == fv; });
}

MemberFilter FachIdGenerator(std::vector<std::string> ids) {
  return selecting([ids = std::move(ids)](const UserData& u) { return oneOf(ids, u.FachId); });
}

MemberFilter fvFachIdGenerator(std::string fv, std::vector<std::string> ids) {
  return selecting([fv = std::move(fv), ids = std::move(ids)](const UserData& u) {
    return u.FvIdentifier == fv && oneOf(ids, u.FachId);
  });
}

MemberFilter fvYearAndFachIdGenerator(std::string fv, std::vector<std::string> ids, int year) {
  return selecting([fv = std::move(fv), ids = std::move(ids), year](const UserData& u) {
    return u.FvIdentifier == fv && oneOf(ids, u.FachId) && inYear(u.SemesterNum, year);
  });
}

MemberFilter differenceGenerator(MemberFilter first, MemberFilter second) {
  return [first = std::move(first), second = std::move(second)](
             const std::vector<UserData>& rows) -> Result<std::vector<UserData>> {
    auto a = first(rows);
    // A failure of the first filter ends the call before the second one runs.
    if (!a) return a;
    auto b = second(rows);
    if (!b) return b;
    std::vector<UserData> out;
    // Moving is fine here, as these rows are the first filter's own result and not the caller's
    // input. A row found twice in the first result stays twice unless the second holds it.
    for (auto& row : *a)
      if (std::find(b->begin(), b->end(), row) == b->end()) out.push_back(std::move(row));
    return out;
  };
}

}  // namespace ferroxctl::sympa
