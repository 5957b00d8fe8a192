#include "fake/tools_service.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "fake/http_serving.hpp"
#include "support/files.hpp"

namespace ferroxsandbox {
namespace {

constexpr auto kProgram = "ferroxctl";
constexpr auto kOS = "linux";
constexpr auto kArch = "amd64";

// The tools server publishes the lower-case hex SHA-256 of each build, as
// sha256sum writes it.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string defaultBuildFile() {
  if (const char* bin = std::getenv("FERROXCTL_SANDBOX_BIN"); bin && *bin) return bin;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ferroxctl-sandbox";
  return (self.parent_path() / "ferroxctl-sandbox").string();
}

// The names in vars fill the %s places in order, so the normal schema yields
// /releases/linux/amd64/ferroxctl. buildPath() must produce the same path, or the build route
// answers 404.
nlohmann::json schema(bool unknownVariable) {
  if (unknownVariable)
    return {{"url", "/builds/%s-%s-%s/%s"}, {"vars", {"name", "OS", "ARCH", "channel"}}};
  return {{"url", "/releases/%s/%s/%s"}, {"vars", {"OS", "ARCH", "name"}}};
}

}  // namespace

ToolsService::ToolsService(std::string buildFile)
    : buildFile_(buildFile.empty() ? defaultBuildFile() : std::move(buildFile)) {}

// The background thread uses the server object, and destroying a thread that is still joinable
// ends the process, so both must be finished here.
ToolsService::~ToolsService() { stop(); }

void ToolsService::setSwitches(const Switches& s) {
  std::lock_guard lock(mu_);
  switches_ = s;
}

void ToolsService::setBuild(std::string bytes) {
  std::lock_guard lock(mu_);
  buildBytes_ = std::move(bytes);
}

void ToolsService::onRequest(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

std::vector<std::string> ToolsService::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::string ToolsService::buildPath() const {
  std::lock_guard lock(mu_);
  if (switches_.schemaWithUnknownVariable)
    return fmt::format("/builds/{}-{}-{}/asdf", kProgram, kOS, kArch);
  return fmt::format("/releases/{}/{}/{}", kOS, kArch, kProgram);
}

ferroxctl::Result<ToolsService::Build> ToolsService::currentBuild() {
  std::lock_guard lock(mu_);
  if (buildBytes_) return Build{*buildBytes_, sha256Hex(*buildBytes_)};
  struct stat st {};
  if (stat(buildFile_.c_str(), &st) != 0) return ferroxctl::fail("no build at {}", buildFile_);
  std::string key = fmt::format("{}:{}:{}", st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (key != cachedKey_) {
    auto bytes = ferroxctl::readFile(buildFile_);
    if (!bytes) return std::unexpected(bytes.error());
    cached_ = Build{*bytes, sha256Hex(*bytes)};
    cachedKey_ = key;
  }
  return cached_;
}

ferroxctl::Result<nlohmann::json> ToolsService::start(const SandboxContext& ctx) {
  {
    std::lock_guard lock(mu_);
    stopped_ = false;
  }
  server_ = newHttpsServer(ctx.serverCertFile, ctx.serverKeyFile);
  if (!server_->is_valid()) return ferroxctl::fail("tools: cannot load {}", ctx.serverCertFile);

  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req.path);
      hook = hook_;
    }
    if (hook) hook(req.path);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A hostile server's answers: endless, or a byte at a time.
  auto endless = [this](httplib::Response& res) {
    std::lock_guard lock(mu_);
    if (!switches_.endlessAnswers && !switches_.trickleAnswers) return false;
    const bool trickle = switches_.trickleAnswers;
    res.set_chunked_content_provider(
        "text/plain", [this, trickle](size_t, httplib::DataSink& sink) {
          if (!trickle) return sink.write(std::string(64 << 10, 'x').data(), 64 << 10);
          std::unique_lock lock(mu_);
          if (stopping_.wait_for(lock, std::chrono::seconds(5), [this] { return stopped_; }))
            return false;
          return sink.write("x", 1);
        });
    return true;
  };
  server_->Get(
      "/url-schema.json", [this, endless](const httplib::Request&, httplib::Response& res) {
        if (endless(res)) return;
        std::lock_guard lock(mu_);
        res.set_content(schema(switches_.schemaWithUnknownVariable).dump(), "application/json");
      });
  server_->Get(R"(/.*)", [this, endless](const httplib::Request& req, httplib::Response& res) {
    const std::string path = buildPath();
    const bool wantsChecksum = req.path == path + ".checksum";
    if (wantsChecksum && endless(res)) return;
    if (req.path != path && !wantsChecksum) {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain");
      return;
    }
    Switches sw;
    {
      std::lock_guard lock(mu_);
      sw = switches_;
    }
    auto build = currentBuild();
    if (!build) {
      res.status = 500;
      res.set_content(build.error().message + "\n", "text/plain");
      return;
    }
    if (wantsChecksum) {
      std::string digest = sw.checksumMismatch ? sha256Hex("not this build") : build->digest;
      res.set_content(sw.checksumWithLineBreak ? digest + "\n" : digest + "  " + kProgram + "\n",
                      "text/plain");
    } else if (sw.failDownload) {
      res.status = 500;
      res.set_content("the build store is unavailable\n", "text/plain");
    } else {
      res.set_content(build->bytes, "application/octet-stream");
    }
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return ferroxctl::fail("tools: cannot listen on 127.0.0.1");
  thread_ = serveInBackground(*server_);
  const std::string origin = fmt::format("https://127.0.0.1:{}", port_);
  return nlohmann::json{{"updateUrlSchemaAddress", origin + "/url-schema.json"},
                        {"updateDownloadBaseAddress", origin}};
}

void ToolsService::stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  // Sleeping answers must be woken before the join, or it could wait up to five seconds for one.
  // The flag is set under the lock so that a waiter cannot miss the wake-up. A repeated call finds
  // no joinable thread.
  stopping_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace ferroxsandbox
