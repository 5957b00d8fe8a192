/*
 * Keeps the requests a simulated service receives, in memory and optionally as JSON lines in a
 * file, and reads such a file back. A request is masked before it reaches either store. One mutex
 * spans the append and the in-memory push, so the file's lines follow the order of the entries.
 */
#include "fake/request_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/files.hpp"
#include "support/text.hpp"

namespace ferroxsandbox {
namespace {

using json = nlohmann::json;

bool namesASecret(std::string_view name) {
  const std::string key = ferroxctl::lowerAscii(name);
  return key.find("passw") != std::string::npos || key.find("secret") != std::string::npos ||
         key.find("token") != std::string::npos;
}

json toJson(const LoggedRequest& r) {
  return {{"operation", r.operation}, {"method", r.method}, {"path", r.path}, {"body", r.body}};
}

// One write per line with O_APPEND: lines of concurrent requests never interleave.
void appendLine(const std::string& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

json maskSecrets(json body) {
  if (body.is_array())
    for (auto& v : body) v = maskSecrets(std::move(v));
  // A scalar has no key to judge it by and comes back unchanged; an array's elements were already
  // masked above.
  if (!body.is_object()) return body;
  for (auto it = body.begin(); it != body.end(); ++it) {
    bool blank = it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
    // A matching key hides its whole value without descending: {"token":{"id":7}} becomes
    // {"token":"***"}.
    if (namesASecret(it.key()))
      *it = blank ? *it : json("***");
    else
      *it = maskSecrets(std::move(*it));
  }
  return body;
}

RequestLog::RequestLog(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ignored);
  (void)ferroxctl::writeFileAtomically(file_, "", 0644);
}

void RequestLog::record(LoggedRequest request) {
  // A body that failed to parse is stored as null, because a discarded value dumps as text that is
  // not JSON and readRequestLog would reject the line.
  request.body = request.body.is_discarded() ? json() : maskSecrets(std::move(request.body));
  std::lock_guard lock(mu_);
  if (!file_.empty()) appendLine(file_, toJson(request).dump() + "\n");
  entries_.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::entries() const {
  std::lock_guard lock(mu_);
  return entries_;
}

ferroxctl::Result<std::vector<LoggedRequest>> readRequestLog(const std::string& file) {
  std::ifstream in(file);
  if (!in) return ferroxctl::fail("cannot read the request log {}", file);
  std::vector<LoggedRequest> out;
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    // With exceptions off, malformed text parses to a discarded value, so this one test catches
    // it, an empty line and valid JSON of another type.
    if (!j.is_object()) return ferroxctl::fail("a broken line in the request log {}", file);
    out.push_back({j.value("operation", ""), j.value("method", ""), j.value("path", ""),
                   j.value("body", json())});
  }
  return out;
}

std::string requestLogFile(const std::string& stateDir, const std::string& service) {
  return stateDir + "/requests/" + service + ".jsonl";
}

}  // namespace ferroxsandbox
