// ferrox-sandbox: runs every simulated service of the local institution on
// loopback until SIGTERM/SIGINT. Started by sandbox/ctl.
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "fake/ferroxapi_service.hpp"
#include "fake/iam_service.hpp"
#include "fake/people_service.hpp"
#include "fake/provisioning_directory.hpp"
#include "fake/resources_service.hpp"
#include "fake/service.hpp"
#include "fake/signin_provider_trust.hpp"
#include "fake/signin_service.hpp"
#include "fake/tools_service.hpp"
#include "support/files.hpp"

using ferroxsandbox::FakeService;

namespace {

// One factory per simulated outside system.
ferroxctl::Result<std::vector<std::unique_ptr<FakeService>>> makeServices(
    const ferroxsandbox::SandboxContext& ctx) {
  std::vector<std::unique_ptr<FakeService>> services;
  // Protected services check bearer tokens with signinService->verifyAccessToken().
  auto signin = std::make_unique<ferroxsandbox::SigninService>();
  // Taken before the move below, because signin is empty afterwards. The object itself stays where
  // it is, owned by the services vector, so the pointer holds as long as that vector keeps its
  // services.
  ferroxsandbox::SigninService* signinService = signin.get();
  services.push_back(std::move(signin));
  services.push_back(ferroxsandbox::makeSandboxFerroxapi(ctx));
  // They trust the sandbox's certified OpenID provider as well (sandbox/oidc,
  // started after this program by sandbox/parts/oidc.sh).
  auto provider = std::make_shared<ferroxsandbox::ProviderTrust>(
      ctx.stateDir + "/oidc/provider.json", ctx.caCertFile);
  // The sign-in service is asked first and the provider only when it rejects the token. Copies of
  // verify share the one provider object but merely point at the sign-in service.
  auto verify = [signinService, provider](std::string_view token) {
    return signinService->verifyAccessToken(token) || provider->verifyAccessToken(token);
  };
  auto people = ferroxsandbox::loadPeopleSeed(ctx.seedDir + "/people.yaml");
  if (!people) return std::unexpected(people.error());
  auto peopleService = std::make_unique<ferroxsandbox::PeopleService>(std::move(*people), verify);
  peopleService->setCallsFile(ctx.stateDir + "/people/calls.json");
  peopleService->callDelay().set(ctx.speed.peopleCall);
  services.push_back(std::move(peopleService));
  auto resources = std::make_unique<ferroxsandbox::ResourcesService>(verify);
  resources->setRegistryFile(ctx.stateDir + "/resources/created.json");
  resources->callDelay().set(ctx.speed.resourcesCall);
  services.push_back(std::move(resources));
  services.push_back(std::make_unique<ferroxsandbox::ToolsService>());
  // Writes into the sandbox directory (STATE/ldap), which starts after the services.
  auto iam = std::make_unique<ferroxsandbox::IamService>();
  iam->callDelay().set(ctx.speed.iamCall);
  services.push_back(std::move(iam));
  return services;
}

}  // namespace

int main(int argc, char** argv) {
  std::string state, seed;
  // The bound i + 1 < argc means that an option standing last, without a value, is ignored. When
  // an option is repeated, the last value wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--state") == 0) state = argv[i + 1];
    if (std::strcmp(argv[i], "--seed") == 0) seed = argv[i + 1];
  }
  if (state.empty() || seed.empty()) {
    std::cerr << "usage: ferrox-sandbox --state DIR --seed SANDBOX_SEED_DIR\n";
    return 2;
  }
  // Blocking comes before any service is started: a signal that arrives during start-up stays
  // pending until sigwait takes it, instead of ending the process by its default action.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every service thread inherits this

  auto ctx = ferroxsandbox::contextForState(state);
  ctx.seedDir = seed;
  auto speed = ferroxsandbox::loadSandboxSpeed(state + "/speed.json");
  if (!speed) {
    std::cerr << "sandbox: " << speed.error().message << "\n";
    return 1;
  }
  ctx.speed = *speed;
  auto made = makeServices(ctx);
  if (!made) {
    std::cerr << "sandbox: " << made.error().message << "\n";
    return 1;
  }
  auto services = std::move(*made);
  // Collects the settings that the services return from start. Services start in vector order, and
  // for an equal key the later one replaces the earlier.
  nlohmann::json overrides = nlohmann::json::object();
  for (auto& s : services) {
    auto r = s->start(ctx);
    if (!r) {
      std::cerr << "sandbox: " << s->name() << ": " << r.error().message << "\n";
      return 1;
    }
    overrides.update(*r);
    std::cerr << "sandbox: " << s->name() << " started " << r->dump() << "\n";
  }
  if (auto w = ferroxctl::writeFileAtomically(state + "/settings/50-services.json",
                                              overrides.dump(2) + "\n", 0644);
      !w) {
    std::cerr << "sandbox: " << w.error().message << "\n";
    return 1;
  }
  // Written last, once each service has started and the settings file is in place, so whoever
  // waits for this marker can read the settings straight away.
  std::ofstream(state + "/services.ready") << "ok\n";
  int sig = 0;
  // Holds the main thread until SIGTERM or SIGINT is delivered; the services work in their own
  // threads meanwhile.
  sigwait(&signals, &sig);
  for (auto& s : services) s->stop();
  return 0;
}
