/*
 * Derives the sandbox certificate paths from the state directory; seedDir is left empty.
 */
#include "fake/service.hpp"

namespace ferroxsandbox {

SandboxContext contextForState(const std::string& stateDir) {
  return SandboxContext{stateDir, stateDir + "/pki/ca.pem", stateDir + "/pki/server.pem",
                        stateDir + "/pki/server.key"};
}

}  // namespace ferroxsandbox
