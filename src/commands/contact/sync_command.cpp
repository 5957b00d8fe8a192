/*
 * Assembles the contact sync and hands it to the shared runner: desired contacts come from the
 * YAML loader, existing ones from the directory, and changes go out through Crud. The parts hold
 * references to the two managers created here, so both managers must live until runSync returns.
 */
#include "commands/contact/sync_command.hpp"

#include "commands/contact/crud.hpp"
#include "commands/contact/kel_loader.hpp"
#include "commands/contact/processor.hpp"
#include "commands/contact/resource_differ.hpp"
#include "commands/contact/yaml_loader.hpp"
#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/sync_command.hpp"
#include "commands/tear_down_at_end.hpp"
#include "manager/contact_manager.hpp"
#include "manager/group_manager.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::contact {

Result<void> SyncCommand(CommandContext& ctx) {
  if (ctx.options.fileName.empty()) return fail("Input yaml file can not be empty\n");
  auto contacts = getContactManager(ctx);
  // Set up before the loader is built, so the early return below is covered as well.
  TearDownAtEnd<ContactManager> contactsDown{*contacts};
  auto groups = getGroupManager(ctx);
  // The contact name file is read here, so a bad one ends the command before the sync starts; the
  // contacts file is read on Load.
  auto loader = NewYamlLoader(ctx.options.fileName, "./data/contactNameConfig.yaml", *groups,
                              organisationParentGroups());
  if (!loader) return std::unexpected(loader.error());

  syncer::SyncParts parts;
  parts.source = std::move(*loader);
  parts.target = std::make_shared<KelLoader>(*contacts);
  parts.validator = std::make_shared<syncer::BasicValidator>();
  parts.processors = {std::make_shared<ProcessorImpl>()};
  parts.resourceDiffer = std::make_shared<ResourceDiffer>();
  parts.executionTypes = {{syncer::DiffCreate, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffUpdate, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffDelete, {syncer::ExecutionFerroxApi}}};
  parts.crud = std::make_shared<Crud>(*contacts);
  return runSync(ctx, std::move(parts));
}

}  // namespace ferroxctl::contact
