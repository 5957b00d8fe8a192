#pragma once

#include "syncer/contracts.hpp"

namespace ferroxctl {
class ContactManager;
}

namespace ferroxctl::contact {

/// Contacts are created, edited and deleted through the provisioning service;
/// the contact manager awaits each request unless it was built not to block.
class Crud : public syncer::Crud {
 public:
  explicit Crud(ContactManager& contacts) : contacts(contacts) {}
  /// Refused when the directory already holds a contact with the address,
  /// marked or not, so a contact kept by others is never taken over.
  Result<void> Create(entity::ResourceData& record) override;
  /// `id` is the address as the states key it (lower case).
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  /// Deletes the existing contact `record` by its address as the directory spells it.
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;

 private:
  ContactManager& contacts;
};

}  // namespace ferroxctl::contact
