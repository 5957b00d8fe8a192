#pragma once

#include <memory>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class ContactManager;
}

namespace ferroxctl::contact {

/// The contacts the organisation manages in the institution (those whose
/// description carries its marker); no other contact is ever compared.
class KelLoader : public syncer::Loader {
 public:
  explicit KelLoader(ContactManager& manager) : manager(manager) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  ContactManager& manager;
};

}  // namespace ferroxctl::contact
