#pragma once

// The directory and the mail system match addresses without regard to case
// and keep their own spelling: an address the file spells in other letters
// is the same address, and comparing it exactly would plan (and send) a
// change on every run.

#include <memory>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl {

/// Gives each address of `seen` (primary and aliases) that differs from one
/// of `want`'s in case alone `want`'s spelling.
void spellAddressesAs(entity::MailBase& seen, const entity::MailBase& want);

/// A record differ that compares, through `inner`, the existing record with
/// its addresses spelled as desired (`spellAddressesAs`); records without
/// addresses are compared as they are.
class AddressCaseBlindDiffer : public syncer::DiffResource {
 public:
  explicit AddressCaseBlindDiffer(std::shared_ptr<syncer::DiffResource> inner)
      : inner(std::move(inner)) {}
  Result<syncer::Changelog> Diff(const entity::ResourceData& current,
                                 const entity::ResourceData& should) override;

 private:
  std::shared_ptr<syncer::DiffResource> inner;
};

}  // namespace ferroxctl
