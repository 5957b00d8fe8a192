/*
 * Runs a mail submission server as a background process and reads back what it received.
 * Everything passes through files in one directory: the constructor writes account.json and then
 * starts the server, server.json appears once it listens, and each kept message is a JSON file
 * under mail/. The header and body helpers work on the raw text of such a message and take either
 * CRLF or LF line ends.
 */
#include "testing/smtp_sandbox.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/text.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxtest {

SmtpInfo SmtpInfo::fromDirectory(const std::string& dir) {
  SmtpInfo i;
  i.dir = dir;
  // Parsing without exceptions turns empty or half-written text into a discarded value, which is
  // not an object, so such cases end in the one error below.
  auto account = nlohmann::json::parse(slurp(dir + "/account.json"), nullptr, false);
  auto server = nlohmann::json::parse(slurp(dir + "/server.json"), nullptr, false);
  if (!account.is_object() || !server.is_object())
    throw std::runtime_error("no mail server in " + dir + " (sandbox/ctl start)");
  // An absent key gives "", but a key of another type still throws: the port has to be a JSON
  // string, not a number.
  i.username = account.value("username", "");
  i.password = account.value("password", "");
  i.from = account.value("from", "");
  i.host = server.value("host", "");
  i.port = server.value("port", "");
  return i;
}

std::vector<nlohmann::json> SmtpInfo::mails() const {
  std::vector<std::string> files;
  // With the error code, a mail directory that can't be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/mail", ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory iteration has no defined order, so arrival order rests on the file names sorting
  // that way.
  std::sort(files.begin(), files.end());
  std::vector<nlohmann::json> out;
  for (const auto& f : files) out.push_back(nlohmann::json::parse(slurp(f)));
  return out;
}

SmtpInfo sharedSmtp() {
  return SmtpInfo::fromDirectory(requiredEnv("FERROXCTL_SANDBOX_STATE") + "/smtp");
}

namespace {

std::string normalised(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != '\r') out += s[i];
  return out;
}

std::string headerBlock(const std::string& content) {
  std::string c = normalised(content);
  // Without a blank line find gives npos and the whole content counts as headers.
  return c.substr(0, c.find("\n\n"));
}

}  // namespace

// The newline put before both block and key ties the match to a line start, so "To" does not match
// inside "Reply-To", and the very first header is still found. The search runs on the lowered
// copy, the value comes from the original at the same offset. "Subject: a\n b" is unfolded to "a
// b".
std::string mailHeader(const std::string& content, const std::string& name) {
  // Appended, not "\n" + text: GCC 12 at -O3 warns (falsely) of an overlap.
  std::string block = "\n";
  block += headerBlock(content);
  const std::string lowerBlock = ferroxctl::lowerAscii(block);
  std::string key = "\n";
  key += ferroxctl::lowerAscii(name);
  key += ':';
  auto at = lowerBlock.find(key);
  if (at == std::string::npos) return "";
  std::string value;
  size_t i = at + key.size();
  for (;;) {
    size_t end = block.find('\n', i);
    value += block.substr(i, end - i);
    if (end == std::string::npos || end + 1 >= block.size() ||
        (block[end + 1] != ' ' && block[end + 1] != '\t'))
      break;
    i = end + 1;
  }
  size_t start = value.find_first_not_of(" \t");
  return start == std::string::npos ? "" : value.substr(start);
}

std::string mailBody(const std::string& content) {
  std::string c = normalised(content);
  auto at = c.find("\n\n");
  std::string body = at == std::string::npos ? "" : c.substr(at + 2);
  if (mailHeader(content, "Content-Transfer-Encoding") != "base64") return body;
  // EVP_DecodeBlock refuses line breaks inside the data, so the wrapped lines are joined first.
  std::erase(body, '\n');
  std::string out(body.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(body.data()),
                          static_cast<int>(body.size()));
  if (n < 0) return "<undecodable>";
  // The decoder counts padding as zero bytes: "YQ==" returns 3, and taking off the two "=" leaves
  // the single byte "a".
  size_t pad = body.size() >= 2 ? std::count(body.end() - 2, body.end(), '=') : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

PrivateSmtp::PrivateSmtp(Tls tls) {
  std::string state = requiredEnv("FERROXCTL_SANDBOX_STATE");
  std::string name = tls == Tls::OtherCa ? "other-server" : "server";
  spit(
      dir_ / "account.json",
      R"({"username": "test-mailer", "password": "smtp-test-secret-42", "from": "it@morna.example"})");
  // The server's own output goes to the log, so the shell prints nothing but the background pid,
  // which the destructor needs.
  std::string cmd = "/usr/bin/python3 '" + requiredEnv("FERROXCTL_SOURCE_DIR") +
                    "/sandbox/smtp/server.py' --dir '" + dir_.path() + "' --cert '" + state +
                    "/pki/" + name + ".pem' --key '" + state + "/pki/" + name + ".key'" +
                    (tls == Tls::None ? " --no-tls" : "") + " >'" + (dir_ / "log") +
                    "' 2>&1 & echo $!";
  auto r = runProcess({"/bin/bash", "-c", cmd});
  pid_ = r.out.substr(0, r.out.find('\n'));
  // Ready is the file the server writes once it listens (or its end), never a
  // time: a slow start on a loaded machine is still a start.
  auto alive = [&] { return runProcess({"/bin/bash", "-c", "kill -0 " + pid_}).status == 0; };
  // A server that dies early ends the wait too; fromDirectory then throws because server.json is
  // empty.
  while (slurp(dir_ / "server.json").empty() && alive())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  info_ = SmtpInfo::fromDirectory(dir_.path());
}

PrivateSmtp::~PrivateSmtp() {
  if (!pid_.empty()) runProcess({"/bin/bash", "-c", "kill " + pid_});
  // Waits up to 100 times 20 ms for the process to end, since dir_, which it works in, is
  // destroyed right after this body.
  for (int i = 0; i < 100 && runProcess({"/bin/bash", "-c", "kill -0 " + pid_}).status == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

ferroxctl::Settings PrivateSmtp::settings() const {
  auto s = sandboxSettings();
  s.mailSubmissionHost = info_.host;
  s.mailSubmissionPort = info_.port;
  return s;
}

}  // namespace ferroxtest
