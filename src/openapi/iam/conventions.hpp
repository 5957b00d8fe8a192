#pragma once

#include <optional>
#include <string>

#include "entity/enums.hpp"

namespace ferroxctl::iam {

// How the mailbox records' "quota" and "isHidden" carry the provisioning
// settings.

/// "200MB", "1GB", "10GB", "5GB" for QUOTA_5_GB and for NO_CHANGE_TO_QUOTA.
/// Nothing for a setting the service has no text for (500 MB, 15 GB): such a
/// quota must not be written through the IAM web service at all, since any
/// text would set another size.
std::optional<std::string> QuotaText(entity::QuotaSetting quota);
/// "200MB", "1GB", "10GB" as themselves; anything else, absence included, as
/// QUOTA_5_GB.
entity::QuotaSetting QuotaFromText(const std::optional<std::string>& text);

/// "True" for HIDDEN, "False" otherwise.
std::string IsHiddenText(entity::VisibilityStatus visibility);
/// Exactly "TRUE" is HIDDEN; anything else, absence included, VISIBLE.
entity::VisibilityStatus VisibilityFromIsHidden(const std::optional<std::string>& text);

}  // namespace ferroxctl::iam
