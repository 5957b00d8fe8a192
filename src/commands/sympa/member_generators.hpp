#pragma once

// Member generators: which rows of the membership export a list takes, and
// the organisation's table of them by list address.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/sympa/membership.hpp"
#include "support/error.hpp"

namespace ferroxctl::sympa {

/// Selects rows, in their input order.
using MemberFilter = std::function<Result<std::vector<UserData>>(const std::vector<UserData>&)>;

/// Every row.
MemberFilter allMembersGenerator();
/// Rows of one member association.
MemberFilter fvMemberGenerator(std::string fvIdentifier);
/// Rows of any of the given study programmes.
MemberFilter FachIdGenerator(std::vector<std::string> fachIds);
/// Rows of one association in any of the given programmes.
MemberFilter fvFachIdGenerator(std::string fvIdentifier, std::vector<std::string> fachIds);
/// Rows of fvFachIdGenerator in one study year: year n takes semesters 2n-1
/// and 2n; year 3 and above every semester from 5 on.
MemberFilter fvYearAndFachIdGenerator(std::string fvIdentifier, std::vector<std::string> fachIds,
                                      int year);
/// Rows of `first` that are not (with every field equal) in the result of
/// `second`. Errors of either are returned unchanged.
MemberFilter differenceGenerator(MemberFilter first, MemberFilter second);

/// The organisation's generators by exact list address, built once.
const std::map<std::string, MemberFilter>& memberListToMemberGenerators();

/// The address of the organisation's non-members list.
std::string nonMembersListAddress();

}  // namespace ferroxctl::sympa
