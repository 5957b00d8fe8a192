/*
 * Turns the records' stored enum numbers into the names shown in printouts. Callers pick a table
 * by the type of the argument alone: the parameter is unnamed and its value is ignored. Each
 * overload returns a view of a constexpr array with static storage, so the span stays valid after
 * the call and nothing has to be freed.
 */
#include "entity/enums.hpp"

#include <array>

namespace ferroxctl::entity {

std::span<const fields::EnumName> enumNames(VisibilityStatus) {
  static constexpr std::array<fields::EnumName, 3> names{
      {{0, "NO_CHANGE_TO_VISIBILITY"}, {1, "VISIBLE"}, {2, "HIDDEN"}}};
  return names;
}

std::span<const fields::EnumName> enumNames(QuotaSetting) {
  static constexpr std::array<fields::EnumName, 7> names{{{0, "NO_CHANGE_TO_QUOTA"},
                                                          {1, "QUOTA_200_MB"},
                                                          {2, "QUOTA_500_MB"},
                                                          {3, "QUOTA_1_GB"},
                                                          {4, "QUOTA_5_GB"},
                                                          {5, "QUOTA_10_GB"},
                                                          {6, "QUOTA_15_GB"}}};
  return names;
}

// The name for 2 repeats the enumerator's spelling letter for letter, because printouts show this
// text as it stands.
std::span<const fields::EnumName> enumNames(SecurityGroupSetting) {
  static constexpr std::array<fields::EnumName, 3> names{{{0, "SECURITY_GROUP_SETTING_UNSPECIFIED"},
                                                          {1, "SECURITY_GROUP_SETTING_TRUE"},
                                                          {2, "SECURTIY_GROUP_SETTING_FALSE"}}};
  return names;
}

std::span<const fields::EnumName> enumNames(ADEligibility) {
  static constexpr std::array<fields::EnumName, 3> names{
      {{0, "NO_CHANGE_TO_ELIGIBILITY"}, {1, "ONLY_AD_CAN_SEND"}, {2, "ANYONE_CAN_SEND"}}};
  return names;
}

}  // namespace ferroxctl::entity
