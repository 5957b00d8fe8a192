/*
 * Turns calls on the IAM web service into HTTP requests and the answers into typed records. An
 * operation function picks its table entry, builds an escaped path, encodes its body if it has one
 * and hands all this to the send template, which goes through the Client and decodes with the
 * function it was given. A path that could not be built travels into send as an error and comes
 * back before anything is sent. Answers with another status or content type are returned
 * undecoded, so a caller must look at JSON as well as at the Result.
 */
#include "openapi/iam/operations.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "openapi/iam/client.hpp"
#include "openapi/iam/errors.hpp"

namespace ferroxctl::iam {
namespace {

using json = nlohmann::json;

// What one operation sends and how its answer is read.
struct Operation {
  const char* name;
  const char* method;
  // The one status whose answer is decoded: for Create1 a 201 with a good group in it still leaves
  // JSON empty.
  long success;
};

constexpr Operation kCreate1{"Create1", "POST", 200};
constexpr Operation kRead2{"Read2", "GET", 200};
constexpr Operation kUpdateGroup1{"UpdateGroup1", "PUT", 200};
constexpr Operation kUpdatePutGroupMembers2{"UpdatePutGroupMembers2", "PUT", 200};
constexpr Operation kRead1{"Read1", "GET", 200};
constexpr Operation kModifyPutMembers1{"ModifyPutMembers1", "PUT", 202};
constexpr Operation kRead{"Read", "GET", 200};
constexpr Operation kGrantService1{"GrantService1", "POST", 200};
constexpr Operation kCreateUser1{"CreateUser1", "POST", 200};
constexpr Operation kDeleteUser1{"DeleteUser1", "DELETE", 200};
constexpr Operation kReadMailbox1{"ReadMailbox1", "GET", 200};
constexpr Operation kCreateMailbox1{"CreateMailbox1", "POST", 200};
constexpr Operation kModifyMailbox1{"ModifyMailbox1", "PUT", 200};

// Takes an unsigned char because std::isalnum is undefined for negative values, which the bytes of
// non-ASCII text can be in a plain char.
bool unreserved(unsigned char ch) {
  return std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

// "groupmgr/group/" + the escaped parameters joined by the fixed parts.
Result<std::string> path(const Operation& op, std::string_view format,
                         std::initializer_list<const std::string*> params) {
  // Each "%s" takes the next parameter in order, so the format must hold exactly as many as are
  // passed: the iterator is not compared with the end.
  std::string out;
  auto param = params.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 2) == "%s") {
      if ((*param)->empty()) return fail("Iam request {}: a path parameter is empty", op.name);
      out += escapePathSegment(**param++);
      // Steps from the "%" to the "s"; the loop's own increment then passes the "s".
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

template <class T>
using Decoder = Result<T> (*)(const json&);

// Ignores the content, so any valid JSON will do; text that is not JSON has already failed in
// send.
Result<NoRecord> noRecord(const json&) { return NoRecord{}; }

// An absent body sends neither body nor Content-Type, while a body holding JSON null is sent as
// the text null.
template <class T>
Result<Answer<T>> send(const Client& c, const Operation& op, Result<std::string> relPath,
                       const std::optional<json>& body, Decoder<T> decode,
                       const std::string& secret = "") {
  if (!relPath) return std::unexpected(relPath.error());
  // Joined without a separator: Server must end in a slash, since the relative paths start without
  // one.
  HttpRequest request{op.method, c.Server + *relPath, {}, ""};
  if (body) {
    request.headers.Set("Content-Type", "application/json");
    request.body = body->dump();
  }
  auto response = c.Send(std::move(request), op.name);
  if (!response) return std::unexpected(response.error());
  Answer<T> answer;
  answer.StatusCode = response->StatusCode;
  answer.ContentType = response->Header.Get("Content-Type");
  // Masked first, so that the error below, which quotes the body, cannot show the secret either.
  answer.Body = maskSecret(std::move(response->Body), secret);
  // A substring test, so "application/json; charset=utf-8" counts as JSON too.
  if (answer.StatusCode != op.success || answer.ContentType.find("json") == std::string::npos)
    return answer;
  // With these arguments the parser returns a discarded value for bad text instead of throwing.
  json decoded = json::parse(answer.Body, nullptr, false);
  if (decoded.is_discarded())
    return fail("Iam request {}: the answer is not valid JSON: {}", op.name, answer.Body);
  auto record = decode(decoded);
  if (!record) return wrap(record.error(), "Iam request {}: {}", op.name);
  answer.JSON = std::move(*record);
  return answer;
}

json names(const std::vector<std::string>& list) { return json(list); }

}  // namespace

std::string escapePathSegment(const std::string& value) {
  // A lone ".." would be resolved as a step up the path, so it becomes "%2E%2E"; the dot in "a.b"
  // is harmless and stays.
  const bool onlyDots = value.find_first_not_of('.') == std::string::npos;
  std::string out;
  for (unsigned char ch : value) {
    if (unreserved(ch) && !(onlyDots && ch == '.'))
      out += static_cast<char>(ch);
    else
      out += fmt::format("%{:02X}", ch);
  }
  return out;
}

// Decodes with the lenient groupFromJson, as the group already exists when the answer comes.
Result<Answer<Group>> Create1(const Client& c, const Group& body) {
  return send<Group>(c, kCreate1, std::string("groupmgr/group"), toJson(body), groupFromJson);
}

Result<Answer<Group>> Read2(const Client& c, const std::string& group) {
  return send<Group>(c, kRead2, path(kRead2, "groupmgr/group/%s", {&group}), std::nullopt,
                     groupReadFromJson);
}

Result<Answer<NoRecord>> UpdateGroup1(const Client& c, const std::string& group,
                                      const GroupUpdate& body) {
  return send<NoRecord>(c, kUpdateGroup1, path(kUpdateGroup1, "groupmgr/group/%s", {&group}),
                        toJson(body), noRecord);
}

// The body is a bare JSON array such as ["a","b"], not an object around it.
Result<Answer<NoRecord>> UpdatePutGroupMembers2(const Client& c, const std::string& group,
                                                const std::string& action,
                                                const std::vector<std::string>& list) {
  return send<NoRecord>(
      c, kUpdatePutGroupMembers2,
      path(kUpdatePutGroupMembers2, "groupmgr/group/%s/members/%s", {&group, &action}), names(list),
      noRecord);
}

Result<Answer<MailingList>> Read1(const Client& c, const std::string& list) {
  return send<MailingList>(c, kRead1, path(kRead1, "mailinglists/%s", {&list}), std::nullopt,
                           mailingListReadFromJson);
}

Result<Answer<MailingListMemberChange>> ModifyPutMembers1(
    const Client& c, const std::string& list, const std::string& action,
    const std::optional<std::vector<std::string>>& list_names) {
  // An absent list must become json(nullptr) here: passing std::nullopt on would send no body at
  // all.
  return send<MailingListMemberChange>(
      c, kModifyPutMembers1,
      path(kModifyPutMembers1, "mailinglists/%s/members/%s", {&list, &action}),
      list_names ? names(*list_names) : json(nullptr), memberChangeFromJson);
}

Result<Answer<UserAccount>> Read(const Client& c, const std::string& account) {
  return send<UserAccount>(c, kRead, path(kRead, "usermgr/user/%s", {&account}), std::nullopt,
                           userAccountReadFromJson);
}

Result<Answer<NoRecord>> GrantService1(const Client& c, const std::string& account,
                                       const std::string& service) {
  return send<NoRecord>(c, kGrantService1,
                        path(kGrantService1, "usermgr/user/%s/service/%s", {&account, &service}),
                        std::nullopt, noRecord);
}

// The initial password is handed to send as the secret, because an answer may echo the request.
Result<Answer<NoRecord>> CreateUser1(const Client& c, const std::string& person,
                                     const PersonaNew& body) {
  return send<NoRecord>(c, kCreateUser1, path(kCreateUser1, "usermgr/person/%s", {&person}),
                        toJson(body), noRecord, body.InitPasswd.value_or(""));
}

Result<Answer<NoRecord>> DeleteUser1(const Client& c, const std::string& persona) {
  return send<NoRecord>(c, kDeleteUser1, path(kDeleteUser1, "usermgr/person/%s", {&persona}),
                        std::nullopt, noRecord);
}

Result<Answer<Mailbox>> ReadMailbox1(const Client& c, const std::string& account) {
  return send<Mailbox>(c, kReadMailbox1,
                       path(kReadMailbox1, "usermgr/user/%s/service/Mailbox", {&account}),
                       std::nullopt, mailboxReadFromJson);
}

Result<Answer<NoRecord>> CreateMailbox1(const Client& c, const std::string& account,
                                        const Mailbox& body) {
  return send<NoRecord>(c, kCreateMailbox1,
                        path(kCreateMailbox1, "usermgr/user/%s/service/Mailbox", {&account}),
                        toJson(body), noRecord);
}

// Uses mailboxFromJson and not the strict mailboxReadFromJson of ReadMailbox1: the change is done
// by then, so an answer of {} is accepted.
Result<Answer<Mailbox>> ModifyMailbox1(const Client& c, const std::string& account,
                                       const UpdateMailbox& body) {
  return send<Mailbox>(c, kModifyMailbox1,
                       path(kModifyMailbox1, "usermgr/user/%s/service/Mailbox", {&account}),
                       toJson(body), mailboxFromJson);
}

}  // namespace ferroxctl::iam
