#include <fmt/format.h>

#include <ostream>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {
namespace {

template <typename T>
std::unique_ptr<T> orExit(Result<std::unique_ptr<T>> made, std::string_view message) {
  if (!made) {
    systemConsole().out() << fmt::format(fmt::runtime(message), made.error().message) << std::flush;
    exitProcess(1);
  }
  return std::move(*made);
}

}  // namespace

std::unique_ptr<FerroxapiClient> getFerroxClient() {
  return orExit(NewFerroxapiClient(options().address), "error connecting to remote: {}\n");
}

}  // namespace ferroxctl
