#pragma once

#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
class DistributionListManager;
class KelUserManager;
}  // namespace ferroxctl

namespace ferroxctl::smb {

/// The mailbox account of a shared mailbox, with one fresh password as both
/// of its passwords.
Result<entity::Mailbox> mailboxAccountOf(const entity::SharedMailbox& smb);
/// The hidden security group whose members may use the shared mailbox.
entity::DistributionList securityGroupOf(const entity::SharedMailbox& smb);

/// A shared mailbox is two objects: the persona account with its mailbox
/// service, owned by the organisation's shared-mailbox owner, and the
/// security group. Create and update ensure both; delete removes the group
/// first, so a failure leaves the mailbox usable by nobody rather than a
/// group pointing at a missing account.
class Crud : public syncer::Crud {
 public:
  Crud(KelUserManager& users, DistributionListManager& lists, bool blockOnFerrox, Console& console)
      : users(users), lists(lists), blockOnFerrox(blockOnFerrox), console(console) {}
  Result<void> Create(entity::ResourceData& record) override;
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;

 private:
  Result<void> ensureMailbox(const entity::Mailbox& m);
  Result<void> ensureSecurityGroup(const entity::DistributionList& g);

  KelUserManager& users;
  DistributionListManager& lists;
  bool blockOnFerrox;
  Console& console;
};

/// Member changes go to the security group "morna-smb-<identifier>".
class MemberChanger : public syncer::MemberChanger {
 public:
  explicit MemberChanger(DistributionListManager& lists) : lists(lists) {}
  Result<void> AddMembers(const std::string& id, const std::vector<std::string>& members) override;
  Result<void> RemoveMembers(const std::string& id,
                             const std::vector<std::string>& members) override;

 private:
  DistributionListManager& lists;
};

}  // namespace ferroxctl::smb
