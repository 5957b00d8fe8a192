// Loopback round trips of the People client as the tool makes them: every
// call takes a fresh authenticated context whose token comes from a cache
// file read (as a valid token cache entry costs), over TLS.
//   sandbox/ctl start   (once, for the sandbox certificates)
//   build/people_bench
#include <benchmark/benchmark.h>
#include <grpcpp/client_context.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "client-auth/authenticated_context.hpp"
#include "client-auth/authenticator.hpp"
#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"

namespace {

using namespace ferroxctl;

constexpr const char* kToken = "eyJhbGciOiJSUzI1NiJ9.bench-token-of-realistic-length-0123456789";

// Reads and decodes a token cache file on every sign-in, like a cache hit.
class CacheFile : public clientauth::Authenticator {
 public:
  // Just stores the path. The file is opened in Authenticate, so it may be written or replaced
  // after construction.
  explicit CacheFile(std::string path) : path_(std::move(path)) {}
  Result<clientauth::Response> Authenticate(std::vector<std::string>) override {
    auto text = readFile(path_);
    if (!text) return std::unexpected(text.error());
    // Parsing without the no-throw flag, and at() below, throw on malformed text or a missing key.
    // Only an unreadable file comes back as an error value.
    auto doc = nlohmann::json::parse(*text);
    clientauth::Response r;
    r.AccessToken = doc.at("AccessToken").get<std::string>();
    r.Claims = doc.at("Claims");
    return r;
  }

 private:
  std::string path_;
};

// Builds a tree of groups with up to eight children each. Group 0 is the root, and the parent of i
// is (i - 1) / 8: groups 1 to 8 hang under 0, and group 9 under (9 - 1) / 8 = 1. With groups = 0
// the directory is empty.
ferroxsandbox::PeopleDirectory organisation(int groups) {
  ferroxsandbox::PeopleDirectory d;
  for (int i = 0; i < groups; ++i) {
    rud::people::Group g;
    g.set_name("groups/morna-g" + std::to_string(i));
    if (i > 0) g.set_parent_name("groups/morna-g" + std::to_string((i - 1) / 8));
    g.set_display_name("Group " + std::to_string(i));
    g.set_title_de("Gruppe " + std::to_string(i));
    g.set_description("A group of the benchmark organisation");
    g.set_email("g" + std::to_string(i) + "@morna.example");
    g.set_object_type(rud::people::GROUP_OBJECT_TYPE_OIOE);
    // Five members per group, numbered from i * 5, so no user is in two groups: group 7 gets
    // users/35 to users/39.
    for (int m = 0; m < 5; ++m) g.add_members("users/" + std::to_string(i * 5 + m));
    d.groups.push_back(std::move(g));
  }
  return d;
}

// Service and client side of one benchmark in one process. The manager is declared last and so
// destroyed first, while the service it talks to still exists.
struct Fixture {
  std::unique_ptr<ferroxsandbox::PeopleService> service;
  std::unique_ptr<GroupManager> manager;

  explicit Fixture(int groups) {
    const char* env = std::getenv("FERROXCTL_SANDBOX_STATE");
    auto ctx = ferroxsandbox::contextForState(env ? env : "build/sandbox-state");
    auto s = Settings::builtIn();
    // The settings go in before the client is made, so that its TLS connection can verify the
    // sandbox certificate.
    s.extraRootCAFile = ctx.caCertFile;
    setSettings(s);
    std::string cache = ctx.stateDir + "/bench-token-cache.json";
    // Authenticate reads neither RefreshToken nor IDToken, but their 1,500 characters are still
    // loaded and parsed on each sign-in and so count in the measured time.
    nlohmann::json entry = {{"AccessToken", kToken},
                            {"RefreshToken", std::string(600, 'r')},
                            {"IDToken", std::string(900, 'i')},
                            {"Claims", {{"exp", 4102444800}, {"preferred_username", "operator"}}}};
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // first sign-in reads it.
    std::ofstream(cache) << entry.dump();
    clientauth::setKeycloak(std::make_unique<CacheFile>(cache));
    // The service accepts just kToken, so a call succeeds only if the token from the cache file
    // reached it.
    service = std::make_unique<ferroxsandbox::PeopleService>(
        organisation(groups), [](std::string_view t) { return t == kToken; });
    if (auto started = service->start(ctx); !started) {
      fprintf(stderr, "%s (run sandbox/ctl start first)\n", started.error().message.c_str());
      std::exit(1);
    }
    manager = std::make_unique<GroupManager>(std::move(*getPeopleClient(service->address())),
                                             AuthenticatedContexts(systemConsole()));
  }
};

// Times sign-in plus one call. Fifty groups are enough for g7 to exist.
void BM_AuthenticatedGetGroup(benchmark::State& state) {
  Fixture f(50);
  for (auto _ : state) {
    auto g = f.manager->Get("groups/morna-g7", rud::people::Group::BASIC);
    if (!g) state.SkipWithError(g.error().message.c_str());
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_AuthenticatedGetGroup)->Unit(benchmark::kMicrosecond);

// The sign-in share of the benchmark above, without a call to the service; the difference between
// the two is roughly the cost of the call itself.
void BM_AuthenticatedContextOnly(benchmark::State& state) {
  Fixture f(1);
  for (auto _ : state) benchmark::DoNotOptimize(AuthenticatedContext(systemConsole()));
}
BENCHMARK(BM_AuthenticatedContextOnly)->Unit(benchmark::kMicrosecond);

void BM_ListGroups(benchmark::State& state) {
  // The argument sets both the size of the organisation and the count expected below, so a short
  // answer is reported as an error instead of passing as a fast run.
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto all = f.manager->List();
    if (!all || all->size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("ListGroups failed");
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_ListGroups)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
