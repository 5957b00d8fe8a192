// Writes one of the tool's own files the way the tool does, for the tests that
// kill a writer at each step and then look at what is on disk:
//   ferroxctl-file-writer config DIR KEY VALUE    load DIR/config.yaml, set, write back
//   ferroxctl-file-writer token-cache KEY TOKEN   read the entry under $HOME, store a new one
#include <cstdio>
#include <string>

#include "client-auth/token_cache.hpp"
#include "support/config_store.hpp"

int main(int argc, char** argv) {
  using namespace ferroxctl;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "config" && argc == 5) {
    ConfigStore store(argv[2]);
    if (auto loaded = store.load(); !loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
      return 1;
    }
    store.set(argv[3], argv[4]);
    if (auto written = store.writeBack(); !written) {
      std::fprintf(stderr, "%s\n", written.error().message.c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "token-cache" && argc == 4) {
    (void)clientauth::readCache(argv[2], std::chrono::system_clock::now());
    clientauth::Response r;
    r.AccessToken = argv[3];
    r.Claims = {{"exp", 4'102'444'800}};
    clientauth::storeCache(argv[2], r);
    return 0;
  }
  std::fprintf(stderr, "usage: %s config DIR KEY VALUE | token-cache KEY TOKEN\n", argv[0]);
  return 2;
}
