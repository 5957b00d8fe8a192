#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake/service.hpp"

namespace httplib {
class Server;
}

namespace ferroxsandbox {

/// The organisation's tools server: HTTPS on loopback with the sandbox
/// certificate, serving the URL schema document at "/url-schema.json", the
/// build of ferroxctl for linux/amd64 at the address the schema describes, and
/// the build's checksum at that address plus ".checksum" (in sha256sum's
/// "DIGEST  NAME\n" form). Any other path is 404.
///
/// The build is read from a file at every request (by default the
/// ferroxctl-sandbox program beside this one, so the shared sandbox always
/// reports the program under test as up to date) unless a test sets its bytes.
class ToolsService : public FakeService {
 public:
  /// What a test can make the server do wrong or differently.
  struct Switches {
    /// The checksum file is only the digest and a line break.
    bool checksumWithLineBreak = false;
    /// The published checksum is not the build's.
    bool checksumMismatch = false;
    /// The build's address answers 500.
    bool failDownload = false;
    /// The schema lists "name", "OS", "ARCH" and a variable the tool does not know.
    bool schemaWithUnknownVariable = false;
    /// The schema and checksum answers stream text without end.
    bool endlessAnswers = false;
    /// The schema and checksum answers send one byte every 5 seconds, without end.
    bool trickleAnswers = false;
  };

  /// `buildFile` empty: ferroxctl-sandbox beside the running program (or
  /// $FERROXCTL_SANDBOX_BIN when set).
  explicit ToolsService(std::string buildFile = "");
  ~ToolsService() override;

  std::string name() const override { return "tools"; }
  /// Settings: updateUrlSchemaAddress and updateDownloadBaseAddress.
  ferroxctl::Result<nlohmann::json> start(const SandboxContext& ctx) override;
  void stop() override;

  void setSwitches(const Switches& s);
  /// Serves `bytes` as the build instead of the file.
  void setBuild(std::string bytes);
  /// Called with each request's path before it is answered.
  void onRequest(std::function<void(const std::string& path)> hook);
  /// The paths requested so far, in order.
  std::vector<std::string> requests() const;
  /// The path the build is served at under the current switches.
  std::string buildPath() const;
  int port() const { return port_; }

 private:
  struct Build {
    std::string bytes;
    std::string digest;
  };
  ferroxctl::Result<Build> currentBuild();

  std::string buildFile_;
  mutable std::mutex mu_;
  Switches switches_;
  std::optional<std::string> buildBytes_;
  std::function<void(const std::string&)> hook_;
  std::vector<std::string> requests_;
  // Digest of the build file, reused while its size and modification time stay.
  std::string cachedKey_;
  Build cached_;

  // Wakes answers that stream without end when the server stops.
  std::condition_variable stopping_;
  bool stopped_ = false;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace ferroxsandbox
