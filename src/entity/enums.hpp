#pragma once

// The provisioning service's enumerations as they appear in records: stored and
// written as their numbers; 0 means nothing is set or nothing is to change.

#include <cstdint>
#include <span>

#include "support/field_table.hpp"

namespace ferroxctl::entity {

enum class VisibilityStatus : std::int32_t {
  NO_CHANGE_TO_VISIBILITY = 0,
  VISIBLE = 1,
  HIDDEN = 2,
};

enum class QuotaSetting : std::int32_t {
  NO_CHANGE_TO_QUOTA = 0,
  QUOTA_200_MB = 1,
  QUOTA_500_MB = 2,
  QUOTA_1_GB = 3,
  QUOTA_5_GB = 4,
  QUOTA_10_GB = 5,
  QUOTA_15_GB = 6,
};

enum class SecurityGroupSetting : std::int32_t {
  SECURITY_GROUP_SETTING_UNSPECIFIED = 0,
  SECURITY_GROUP_SETTING_TRUE = 1,
  // Misspelt on purpose: the provisioning service names the value so.
  SECURTIY_GROUP_SETTING_FALSE = 2,
};

enum class ADEligibility : std::int32_t {
  NO_CHANGE_TO_ELIGIBILITY = 0,
  ONLY_AD_CAN_SEND = 1,
  ANYONE_CAN_SEND = 2,
};

/// Symbolic names, as the provisioning service spells them (printouts, CSV).
std::span<const fields::EnumName> enumNames(VisibilityStatus);
std::span<const fields::EnumName> enumNames(QuotaSetting);
std::span<const fields::EnumName> enumNames(SecurityGroupSetting);
std::span<const fields::EnumName> enumNames(ADEligibility);

}  // namespace ferroxctl::entity
