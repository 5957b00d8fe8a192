#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/settings.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

/// A sandbox mail submission server (sandbox/smtp/server.py) and what it received.
struct SmtpInfo {
  std::string dir;  // holds account.json, server.json and mail/
  std::string host, port;
  std::string username, password, from;  // the seeded account

  static SmtpInfo fromDirectory(const std::string& dir);
  /// Every kept message in arrival order: {"mail_from", "rcpt_tos", "login", "content"}.
  std::vector<nlohmann::json> mails() const;
};

/// The mail server of the test run's shared sandbox.
SmtpInfo sharedSmtp();

/// A mail's body: the part after the header block, base64 decoded when the
/// message says so.
std::string mailBody(const std::string& content);
/// The value of header `name` (unfolded), "" when absent.
std::string mailHeader(const std::string& content, const std::string& name);

/// A private server on a free port, with the sandbox certificate (or the
/// other CA's, or none at all), stopped on destruction.
class PrivateSmtp {
 public:
  enum class Tls { Sandbox, OtherCa, None };
  explicit PrivateSmtp(Tls tls = Tls::Sandbox);
  ~PrivateSmtp();
  PrivateSmtp(const PrivateSmtp&) = delete;
  PrivateSmtp& operator=(const PrivateSmtp&) = delete;
  const SmtpInfo& info() const { return info_; }
  /// The shared sandbox's settings pointed at this server.
  ferroxctl::Settings settings() const;

 private:
  TempDir dir_;
  SmtpInfo info_;
  std::string pid_;
};

}  // namespace ferroxtest
