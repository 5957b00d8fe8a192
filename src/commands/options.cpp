#include "commands/options.hpp"

#include "support/settings.hpp"

namespace ferroxctl {

OptionValues OptionValues::defaults() {
  OptionValues v;
  v.address = settings().provisioningAddress;
  v.peopleAddress = settings().peopleAddress;
  v.resourcesAddress = settings().resourcesAddress;
  v.domain = settings().organisationMailDomain;
  return v;
}

}  // namespace ferroxctl
