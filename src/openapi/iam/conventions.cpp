/*
 * Translates mailbox quota and visibility settings to the text the IAM records carry and back,
 * with stateless functions. The quota mapping loses information: NO_CHANGE_TO_QUOTA is written as
 * "5GB" and reads back as QUOTA_5_GB.
 */
#include "openapi/iam/conventions.hpp"

namespace ferroxctl::iam {

using entity::QuotaSetting;
using entity::VisibilityStatus;

std::optional<std::string> QuotaText(QuotaSetting quota) {
  switch (quota) {
    case QuotaSetting::QUOTA_200_MB:
      return "200MB";
    case QuotaSetting::QUOTA_1_GB:
      return "1GB";
    case QuotaSetting::QUOTA_10_GB:
      return "10GB";
    case QuotaSetting::QUOTA_5_GB:
    case QuotaSetting::NO_CHANGE_TO_QUOTA:
      return "5GB";
    case QuotaSetting::QUOTA_500_MB:
    case QuotaSetting::QUOTA_15_GB:
      break;
  }
  // Reached for the two sizes without a text, and for a value outside the enumeration. Callers
  // must test the result before writing a quota.
  return std::nullopt;
}

QuotaSetting QuotaFromText(const std::optional<std::string>& text) {
  if (text == "200MB") return QuotaSetting::QUOTA_200_MB;
  if (text == "1GB") return QuotaSetting::QUOTA_1_GB;
  if (text == "10GB") return QuotaSetting::QUOTA_10_GB;
  return QuotaSetting::QUOTA_5_GB;
}

std::string IsHiddenText(VisibilityStatus visibility) {
  return visibility == VisibilityStatus::HIDDEN ? "True" : "False";
}

VisibilityStatus VisibilityFromIsHidden(const std::optional<std::string>& text) {
  return text == "TRUE" ? VisibilityStatus::HIDDEN : VisibilityStatus::VISIBLE;
}

}  // namespace ferroxctl::iam
