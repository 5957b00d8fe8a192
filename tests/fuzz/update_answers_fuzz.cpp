// The tools server's answers: the URL schema document and the checksum file.
// Any body gives a download address, an error or a question to the operator
// (who declines here), never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cliupdater/updater/http_get.hpp"
#include "cliupdater/updater/updater.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"

namespace {

using namespace ferroxctl;
using namespace ferroxctl::updater;

// Serves the input as the schema, or a good schema and the input as the checksum.
class Server : public HttpGetter {
 public:
  Server(std::string body, bool asChecksum) : body_(std::move(body)), asChecksum_(asChecksum) {}
  std::expected<HttpAnswer, HttpFailure> get(const std::string& url,
                                             const GetLimits& limits) override {
    if (url.ends_with("url-schema.json") && asChecksum_)
      return HttpAnswer{200, R"({"url": "/%s/%s/%s", "vars": ["OS", "ARCH", "name"]})"};
    if (body_.size() > limits.maxBody)
      return std::unexpected(HttpFailure{true, "the answer is too long"});
    return HttpAnswer{200, body_};
  }

 private:
  std::string body_;
  bool asChecksum_;
};

// A small stand-in for the program file, whose checksum is taken each time.
const std::string& programFile() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/program-fuzz-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0 || write(fd, "program", 7) != 7) __builtin_trap();
    close(fd);
    return tmpl;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (bool asChecksum : {false, true}) {
    Server server(body, asChecksum);
    StringConsole console;  // no answer: the operator declines
    ConfigStore config("/nonexistent");
    FakeClock clock;
    Environment env{console,
                    config,
                    clock,
                    server,
                    "https://tools.example/url-schema.json",
                    "https://tools.example",
                    [] { return Result<std::string>(programFile()); }};
    if (!asChecksum) {
      if (auto url = GetURL("ferroxctl", env); url && !url->starts_with("https://tools.example/"))
        __builtin_trap();
    } else {
      (void)Update("ferroxctl", env);
    }
  }
  return 0;
}
