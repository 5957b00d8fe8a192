/*
 * Each operation narrows the generic record to a contact, stopping the program on another type,
 * and hands it to the contact manager, whose result is returned unchanged.
 */
#include "commands/contact/crud.hpp"

#include <grpcpp/client_context.h>

#include "commands/contact/processing_state.hpp"
#include "manager/contact_manager.hpp"

namespace ferroxctl::contact {

Result<void> Crud::Create(entity::ResourceData& record) {
  // A gRPC client context serves one call only, so each operation creates its own.
  grpc::ClientContext ctx;
  return contacts.CreateContact(ctx, contactRecord(record));
}

Result<void> Crud::Update(const std::string& id, entity::ResourceData& record) {
  grpc::ClientContext ctx;
  return contacts.UpdateContact(ctx, id, contactRecord(record));
}

Result<void> Crud::Delete(const std::string&, entity::ResourceData& record) {
  grpc::ClientContext ctx;
  return contacts.DeleteContact(ctx, contactRecord(record).Email);
}

}  // namespace ferroxctl::contact
