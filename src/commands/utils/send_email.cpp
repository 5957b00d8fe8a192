#include "commands/utils/send_email.hpp"

#include <curl/curl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>
#include <set>

#include "support/base64.hpp"
#include "support/clock.hpp"
#include "support/curl_trust.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/templates.hpp"

namespace ferroxctl {
namespace {

namespace mustache = kainjow::mustache;

// Control characters count as unprintable too, so encodeHeaderText turns a text with a line break
// into base64 and never writes the break raw.
bool printableAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// The length of the UTF-8 character that starts with `lead`.
size_t charLength(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

std::string domainOf(const std::string& address) {
  auto at = address.rfind('@');
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

std::string messageId(const std::string& from) {
  unsigned char bytes[12];
  std::string id;
  if (RAND_bytes(bytes, sizeof bytes) == 1)
    for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return "<" + id + "@" + domainOf(from) + ">";
}

// Must run before buildEmailMessage, which copies the addresses into header lines as they are. A
// line break there would start a new header, and a comma would name a second recipient.
Result<void> checkHeaderValues(const SendEmailData& mail, const SmtpAccount& account) {
  for (const std::string* address : {&mail.To, &account.FromAddress}) {
    if (address->empty() || address->find_first_of(" \t\r\n<>,\"") != std::string::npos ||
        address->find('@') == std::string::npos)
      return fail("Refusing to send a mail to or from {:?}: not a plain mail address\n", *address);
  }
  if (mail.Subject.find_first_of("\r\n") != std::string::npos)
    return fail("Refusing to send a mail whose subject holds a line break\n");
  return {};
}

// Holds a reference, not a copy: the text must outlive the transfer. `sent` is the offset of the
// next byte to hand out.
struct Upload {
  const std::string& text;
  size_t sent = 0;
};

// Called by curl until it returns 0, which marks the end of the message. With 100 bytes of text
// and room for 64, the calls return 64, 36 and 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* data) {
  auto* up = static_cast<Upload*>(data);
  size_t n = std::min(size * count, up->text.size() - up->sent);
  std::memcpy(buffer, up->text.data() + up->sent, n);
  up->sent += n;
  return n;
}

// The record's fields under their names, embedded bases' fields beside the
// record's own, a shallower field winning over a deeper one of the same name.
void flattenInto(const nlohmann::json& tree, mustache::data& out, std::set<std::string>& taken,
                 int depth, int wanted) {
  for (const auto& [name, value] : tree.items()) {
    if (value.is_object()) {
      flattenInto(value, out, taken, depth + 1, wanted);
      continue;
    }
    // The depth test comes first so that a pass claims only names at its own depth; otherwise a
    // deeper field could take a name before its turn.
    if (depth != wanted || !taken.insert(name).second) continue;
    if (value.is_array()) {
      mustache::data list{mustache::data::type::list};
      for (const auto& item : value)
        list.push_back(item.is_string() ? item.get<std::string>() : item.dump());
      out.set(name, list);
    } else {
      // Strings go in bare, because dump() would put JSON quotes around them; a number such as 3
      // becomes the text "3".
      out.set(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
}

mustache::data mailboxTemplateData(const entity::Mailbox& mailbox) {
  nlohmann::json tree = fields::fieldTree(entity::Mailbox::Fields(), &mailbox);
  mustache::data data;
  std::set<std::string> taken;
  // One pass per depth, shallowest first, with `taken` shared between them: a name found at depths
  // 0 and 2 is set by the first pass and skipped by the third. Fields nested deeper than 5 are
  // left out.
  for (int depth = 0; depth < 6; ++depth) flattenInto(tree, data, taken, 0, depth);
  return data;
}

}  // namespace

std::string encodeHeaderText(const std::string& text) {
  if (printableAscii(text)) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;  // 45 bytes make 60 characters of base64: a word within 75
    // Only whole characters are added, so one that would cross byte 45 starts the next word. With
    // the 10 characters before the base64 and the 2 after it, a full word is 72 long. A character
    // cut off at the end of the text can push `end` past it; substr then clips the piece and the
    // loop ends.
    while (end < text.size() && end - i + charLength(static_cast<unsigned char>(text[end])) <= 45)
      end += charLength(static_cast<unsigned char>(text[end]));
    if (end == i) end = std::min(text.size(), i + 1);
    // A line break plus a blank continues the header; readers drop that gap between adjacent
    // encoded words, so no blank enters the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64Encode(std::string_view(text).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string buildEmailMessage(const SmtpAccount& account, const SendEmailData& mail,
                              std::chrono::system_clock::time_point at) {
  auto now = std::chrono::floor<std::chrono::seconds>(at);
  std::string m;
  m += "From: " + account.FromAddress + "\r\n";
  m += "Reply-To: " + settings().itSupportAddress + "\r\n";
  m += "To: " + mail.To + "\r\n";
  m += "Subject: " + encodeHeaderText(mail.Subject) + "\r\n";
  m += fmt::format("Date: {:%a, %d %b %Y %H:%M:%S} +0000\r\n", now);
  m += "Message-ID: " + messageId(account.FromAddress) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  std::string body = base64Encode(mail.Message);
  for (size_t i = 0; i < body.size(); i += 76) m += body.substr(i, 76) + "\r\n";
  return m;
}

SmtpSession::SmtpSession(SmtpAccount account, Clock& clock, CallLog& calls)
    : account_(std::move(account)), clock_(clock), calls_(calls) {}

SmtpSession::~SmtpSession() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

Result<void> SendEmail(const SmtpAccount& account, const SendEmailData& mail, Clock& clock) {
  return SmtpSession(account, clock).Send(mail);
}

Result<void> SmtpSession::Send(const SendEmailData& mail) {
  const SmtpAccount& account = account_;
  if (account.FromAddress.empty() || account.User.empty() || account.Password.empty())
    return fail(
        "One of smtpUser, smtpPassword, smtpFromEmailAddress is not defined in the config file.\n");
  if (auto ok = checkHeaderValues(mail, account); !ok) return ok;
  std::string message = buildEmailMessage(account, mail, clock_.now());
  std::string server = settings().mailSubmissionHost + ":" + settings().mailSubmissionPort;
  std::lock_guard lock(mutex_);
  // The handle keeps its connection between mails; each mail sets every
  // option again, since the envelope and the upload are the mail's own.
  if (curl_)
    curl_easy_reset(static_cast<CURL*>(curl_));
  else
    curl_ = curl_easy_init();
  CURL* c = static_cast<CURL*>(curl_);
  if (!c) return fail("could not start the mail client");
  char errorText[CURL_ERROR_SIZE] = "";
  std::string url = "smtp://" + server;
  std::string from = "<" + account.FromAddress + ">";
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.To + ">").c_str());
  rcpt = curl_slist_append(rcpt, from.c_str());  // the blind copy
  Upload upload{message};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  trustProcessRoots(c, settings().extraRootCAFile);
  curl_easy_setopt(c, CURLOPT_USERNAME, account.User.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, account.Password.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  CallTimer timer(calls_, "SMTP", "send", mail.To);
  CURLcode rc = curl_easy_perform(c);
  // Nothing of this mail stays with the handle for the next one.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
  curl_slist_free_all(rcpt);
  Result<void> sent;
  if (rc == CURLE_USE_SSL_FAILED)
    sent = fail(
        "The mail server {} does not offer STARTTLS; the mail was not sent, so the credentials "
        "never went over the connection in the clear\n",
        server);
  else if (rc != CURLE_OK)
    sent = fail("Sending the mail to {} through {} failed: {}{}\n", mail.To, server,
                curl_easy_strerror(rc), *errorText ? std::string(" (") + errorText + ")" : "");
  timer.done(sent);
  return sent;
}

Result<void> SendMailboxCreatedConfirmationEmail(const SmtpAccount& account,
                                                 const entity::Mailbox& mailbox, Clock& clock,
                                                 const std::string& workDir) {
  SmtpSession session(account, clock);
  return SendMailboxCreatedConfirmationEmail(session, mailbox, workDir);
}

Result<void> SendMailboxCreatedConfirmationEmail(SmtpSession& session,
                                                 const entity::Mailbox& mailbox,
                                                 const std::string& workDir) {
  std::string path =
      (workDir.empty() ? std::string(".") : workDir) + "/templates/created-mailbox.txt";
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  auto body = renderStrictTemplate("created-mailbox.txt", *text, mailboxTemplateData(mailbox));
  if (!body) return std::unexpected(body.error());
  return session.Send({.To = mailbox.PrimaryKelid + "@" + settings().institutionMailDomain,
                       .Subject = "[MORNA] Mailbox Created",
                       .Message = *body});
}

}  // namespace ferroxctl
