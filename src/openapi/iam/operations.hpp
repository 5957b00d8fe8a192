#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/iam/models.hpp"
#include "support/error.hpp"

namespace ferroxctl::iam {

class Client;

/// The answer of one operation. `JSON` holds the decoded answer record when
/// the status is the operation's success status and the "Content-Type" holds
/// "json"; otherwise it is empty and `Body` keeps the text for a message.
template <class T>
struct Answer {
  long StatusCode = 0;
  std::string ContentType;
  /// The raw body, with every password the request carried masked.
  std::string Body;
  std::optional<T> JSON;
};

/// The answer of an operation without an answer record.
struct NoRecord {};

// One function per operation of the IAM web service. Each sends exactly one
// request, or none when an argument could not be put into the path (an empty
// name would address another resource). Errors: a failure to get an answer
// (naming the operation), an unusable argument, or a success answer with a
// JSON content type whose body does not decode. Any status is an answer.

/// POST /groupmgr/group; success 200.
Result<Answer<Group>> Create1(const Client& c, const Group& body);
/// GET /groupmgr/group/{group}; success 200, 404 no such group.
Result<Answer<Group>> Read2(const Client& c, const std::string& group);
/// PUT /groupmgr/group/{group}; success 200.
Result<Answer<NoRecord>> UpdateGroup1(const Client& c, const std::string& group,
                                      const GroupUpdate& body);
/// PUT /groupmgr/group/{group}/members/{action} with the names; success 200.
Result<Answer<NoRecord>> UpdatePutGroupMembers2(const Client& c, const std::string& group,
                                                const std::string& action,
                                                const std::vector<std::string>& names);
/// GET /mailinglists/{list}; success 200, 404 no such list.
Result<Answer<MailingList>> Read1(const Client& c, const std::string& list);
/// PUT /mailinglists/{list}/members/{action}; the body is "null" when `names`
/// is absent, else the list (also when empty); success 202.
Result<Answer<MailingListMemberChange>> ModifyPutMembers1(
    const Client& c, const std::string& list, const std::string& action,
    const std::optional<std::vector<std::string>>& names);
/// GET /usermgr/user/{account}; success 200, 404 no such account.
Result<Answer<UserAccount>> Read(const Client& c, const std::string& account);
/// POST /usermgr/user/{account}/service/{service}, no body; success 200.
Result<Answer<NoRecord>> GrantService1(const Client& c, const std::string& account,
                                       const std::string& service);
/// POST /usermgr/person/{person}: a new persona of that person; success 200.
/// The persona's initial password is masked in the answer's body.
Result<Answer<NoRecord>> CreateUser1(const Client& c, const std::string& person,
                                     const PersonaNew& body);
/// DELETE /usermgr/person/{persona}; success 200.
Result<Answer<NoRecord>> DeleteUser1(const Client& c, const std::string& persona);
/// GET /usermgr/user/{account}/service/Mailbox; success 200.
Result<Answer<Mailbox>> ReadMailbox1(const Client& c, const std::string& account);
/// POST /usermgr/user/{account}/service/Mailbox; success 200.
Result<Answer<NoRecord>> CreateMailbox1(const Client& c, const std::string& account,
                                        const Mailbox& body);
/// PUT /usermgr/user/{account}/service/Mailbox; success 200.
Result<Answer<Mailbox>> ModifyMailbox1(const Client& c, const std::string& account,
                                       const UpdateMailbox& body);

/// `value` percent-escaped as one path segment: every byte but the unreserved
/// ones (letters, digits, "-", ".", "_", "~") as %XX, and a segment of dots
/// escaped whole, so it can neither add a segment nor climb out of one.
std::string escapePathSegment(const std::string& value);

}  // namespace ferroxctl::iam
