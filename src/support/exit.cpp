#include "support/exit.hpp"

namespace ferroxctl {

void exitProcess(int status) { throw ProcessExit{status}; }

}  // namespace ferroxctl
