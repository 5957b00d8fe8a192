#pragma once

#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl::contact {

/// Derives the names, the display name, the marked institution description
/// and the visibility of each desired contact.
class ProcessorImpl : public syncer::Processor {
 public:
  std::string Description() override {
    return "The calendar processor sets the calendar settings that are needed for the kel system";
  }
  /// Never warns or fails.
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;
};

}  // namespace ferroxctl::contact
