/*
 * Completes each desired contact in place, so the records the state already holds are the ones
 * compared later. The address is left alone, which keeps the state's keys valid.
 */
#include "commands/contact/processor.hpp"

#include <fmt/format.h>

#include "commands/contact/processing_state.hpp"
#include "support/unicode_text.hpp"

namespace ferroxctl::contact {
Result<std::vector<syncer::ProcessingWarning>> ProcessorImpl::Process(
    syncer::ResourceProcessingState& state) {
  for (auto& [key, c] : contactState(state).contacts) {
    // One of the two alone is not enough; the given and family name then stand.
    if (!c->ShortName.empty() && !c->FullName.empty()) {
      c->GivenName = c->ShortName;
      c->FamilyName = c->FullName;
      c->DisplayName =
          fmt::format("{} - {} ({})", c->ShortName, c->FullName, upperUnicode(c->OrgKey));
    } else {
      c->DisplayName =
          fmt::format("{} {} ({})", c->GivenName, c->FamilyName, upperUnicode(c->OrgKey));
    }
    // Has to follow the display name, which it embeds.
    c->KelDescription = fmt::format("Contact for {} managed by MORNA", c->DisplayName);
    c->KelName = c->Email;
    c->Visibility = entity::VisibilityStatus::VISIBLE;
  }
  return std::vector<syncer::ProcessingWarning>{};
}

}  // namespace ferroxctl::contact
