#pragma once

// Templates of the reports, mails and scripts the tool writes (mustache).

#include <kainjow/mustache.hpp>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

/// Renders a mustache template strictly: a reference to a name the data does
/// not hold is an error rather than a blank, and values are only ever
/// inserted HTML-escaped ({{{x}}}, {{&x}} and delimiter changes are refused).
/// `name` labels the errors.
Result<std::string> renderStrictTemplate(const std::string& name, const std::string& text,
                                         const kainjow::mustache::data& data);

/// A list value of the texts, in order, for a template section.
kainjow::mustache::data templateList(const std::vector<std::string>& items);

}  // namespace ferroxctl
