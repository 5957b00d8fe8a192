/*
 * Converts the IAM web service's records to and from JSON. A fields() overload per record names
 * the keys, and the Io argument decides the direction: Writer copies members out, Reader fills
 * them in, and both recurse into lists and nested records. Inside, a value of the wrong type is
 * thrown as DecodeError, which read() turns into a failed Result. Plain reading accepts missing
 * keys; the functions with "Read" before "FromJson" also insist on the keys the tool depends on.
 */
#include "openapi/iam/models.hpp"

#include <nlohmann/json.hpp>

namespace ferroxctl::iam {
namespace {

using json = nlohmann::json;

// Each record lists its keys once, in fields(); Writer and Reader walk that
// list in the two directions.

template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, Service> {
  // Keys are matched exactly, spaces and letter case included, so "Assigned by" must stay as it
  // is.
  io.opt("Assigned by", r.AssignedBy);
  io.opt("delete_after", r.DeleteAfter);
  io.opt("enabled", r.Enabled);
  io.opt("login_until", r.LoginUntil);
  io.opt("name", r.Name);
}

// R is const when writing and plain when reading; removing the const lets one overload serve both.
// The constraint is what tells these otherwise identical templates apart.
template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, AuditTrail> {
  io.opt("acknowledged", r.Acknowledged);
  io.opt("failed", r.Failed);
  io.opt("granted", r.Granted);
  io.opt("parameter_list", r.ParameterList);
  io.opt("undetectable", r.Undetectable);
}

template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, Group> {
  io.opt("Internal Error", r.InternalError);
  // The req keys are written even when their value is empty, while an unset opt key is left out.
  io.req("admingroup", r.Admingroup);
  io.opt("cre_by", r.CreBy);
  io.opt("cre_date", r.CreDate);
  io.req("description", r.Description);
  io.opt("gidNumber", r.GidNumber);
  io.opt("grid", r.Grid);
  io.opt("members", r.Members);
  io.opt("mod_by", r.ModBy);
  io.opt("mod_date", r.ModDate);
  io.req("name", r.Name);
  // When unset, this key is still written, as null, instead of being dropped.
  io.nullable("targets", r.Targets);
  io.opt("type", r.Type);
}

// With both keys optional, an update names just what was set: a new description alone gives an
// object with the single key "description".
template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, GroupUpdate> {
  io.opt("description", r.Description);
  io.opt("name", r.Name);
}

template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, MailingList> {
  io.opt("description", r.Description);
  io.opt("displayName", r.DisplayName);
  io.opt("gidNumber", r.GidNumber);
  io.opt("groupType", r.GroupType);
  io.opt("listName", r.ListName);
  io.opt("mail", r.Mail);
  io.opt("mailNickname", r.MailNickname);
  io.opt("memberOf", r.MemberOf);
  io.opt("members", r.Members);
  io.opt("membersImported", r.MembersImported);
  io.opt("proxyAddresses", r.ProxyAddresses);
}

// The audit trail is a record of its own, so its keys are handled by the AuditTrail overload
// through the recursion in encode and decode.
template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, MailingListMemberChange> {
  io.opt("audit_trail", r.Audit);
}

template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, UserAccount> {
  io.opt("cre_by", r.CreBy);
  io.opt("cre_date", r.CreDate);
  io.opt("enabled", r.Enabled);
  io.opt("gidNumber", r.GidNumber);
  io.opt("givenName", r.GivenName);
  io.opt("home_directory", r.HomeDirectory);
  io.opt("init_password_set", r.InitPasswordSet);
  io.opt("login_shell", r.LoginShell);
  io.opt("memo", r.Memo);
  io.opt("mod_by", r.ModBy);
  io.opt("mod_date", r.ModDate);
  io.opt("npid", r.Npid);
  io.opt("nuid", r.Nuid);
  io.opt("services", r.Services);
  io.opt("sn", r.Sn);
  io.opt("uidNumber", r.UidNumber);
  io.opt("userPrivateGroupID", r.UserPrivateGroupID);
  io.opt("username", r.Username);
  io.opt("valid_until", r.ValidUntil);
}

// The memo and the username go into every written record; the other three keys appear when set.
template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, PersonaNew> {
  io.opt("enabled", r.Enabled);
  io.opt("init_passwd", r.InitPasswd);
  io.req("memo", r.Memo);
  io.opt("uidNumber", r.UidNumber);
  io.req("username", r.Username);
}

template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, Mailbox> {
  io.opt("description", r.Description);
  io.opt("displayName", r.DisplayName);
  io.opt("forward_address", r.ForwardAddress);
  io.opt("givenName", r.GivenName);
  io.opt("homeDirectory", r.HomeDirectory);
  io.opt("homeDrive", r.HomeDrive);
  io.opt("isHidden", r.IsHidden);
  io.opt("loginShell", r.LoginShell);
  io.opt("mail", r.Mail);
  io.opt("noMailReceive", r.NoMailReceive);
  io.opt("primaryGroup", r.PrimaryGroup);
  io.opt("profilePath", r.ProfilePath);
  io.opt("proxyAddresses", r.ProxyAddresses);
  io.opt("quota", r.Quota);
  io.opt("sn", r.Sn);
  io.opt("unixHomeDirectory", r.UnixHomeDirectory);
}

// These keys are a subset of Mailbox's. An unset member leaves its key out of the JSON, which
// differs from sending an empty value.
template <class Io, class R>
void fields(Io& io, R& r) requires std::same_as<std::remove_const_t<R>, UpdateMailbox> {
  io.opt("description", r.Description);
  io.opt("displayName", r.DisplayName);
  io.opt("forward_address", r.ForwardAddress);
  io.opt("isHidden", r.IsHidden);
  io.opt("mail", r.Mail);
  io.opt("noMailReceive", r.NoMailReceive);
  io.opt("quota", r.Quota);
}

// Collects one JSON object. Each nested record gets a Writer of its own, whose finished object
// becomes a value in the outer one.
struct Writer {
  // Starting from an object makes a record with nothing set come out as {} and not as null.
  json out = json::object();

  // For text and booleans these plain overloads win over the record template below, which would
  // otherwise look for a fields() overload that does not exist.
  static json encode(const std::string& v) { return v; }
  static json encode(bool v) { return v; }
  template <class T>
  static json encode(const std::vector<T>& v) {
    // Makes an empty list come out as [] and not as null.
    json a = json::array();
    for (const auto& e : v) a.push_back(encode(e));
    return a;
  }
  template <class R>
  static json encode(const R& r) {
    Writer w;
    fields(w, r);
    return std::move(w.out);
  }

  template <class T>
  void req(const char* key, const T& v) {
    out[key] = encode(v);
  }
  template <class T>
  void opt(const char* key, const std::optional<T>& v) {
    // Tests whether the member is set, not whether it is empty: a description set to "" is written
    // as "".
    if (v) out[key] = encode(*v);
  }
  template <class T>
  void nullable(const char* key, const std::optional<T>& v) {
    out[key] = v ? encode(*v) : json(nullptr);
  }
};

// Carries a decoding failure out of any depth of nesting to read(). The message starts with the
// path of the value, or with a space when the body itself is at fault.
struct DecodeError {
  std::string message;
};

// Fills one record from one JSON object, which it refers to and does not copy, so the JSON must
// outlive it. Keys that fields() does not name are ignored.
struct Reader {
  const json& in;

  // Types are not converted: a number where text is expected is an error.
  static void decode(const json& j, std::string& v, const std::string& where) {
    if (!j.is_string()) throw DecodeError{where + " is not text"};
    v = j.get<std::string>();
  }
  static void decode(const json& j, bool& v, const std::string& where) {
    if (!j.is_boolean()) throw DecodeError{where + " is not a boolean"};
    v = j.get<bool>();
  }
  template <class T>
  static void decode(const json& j, std::vector<T>& v, const std::string& where) {
    if (!j.is_array()) throw DecodeError{where + " is not a list"};
    v.clear();
    // Each element is created in place and then decoded, with its index added to the path: the
    // second element of a list at "k" is reported as "k[1]".
    for (size_t i = 0; i < j.size(); ++i)
      decode(j[i], v.emplace_back(), where + "[" + std::to_string(i) + "]");
  }
  template <class R>
  static void decode(const json& j, R& r, const std::string& where) {
    if (!j.is_object()) throw DecodeError{where + " is not an object"};
    Reader reader{j, where};
    fields(reader, r);
  }

  // Must stay the second data member, after `in`, because decode fills both by position in
  // Reader{j, where}.
  std::string where;

  // A key holding null counts as absent, so callers need to handle just one case.
  const json* find(const char* key) const {
    auto it = in.find(key);
    return it == in.end() || it->is_null() ? nullptr : &*it;
  }
  // At the top level the path is the key alone; inside the audit trail it becomes
  // "audit_trail.acknowledged".
  std::string at(const char* key) const { return (where.empty() ? "" : where + ".") + key; }

  template <class T>
  void req(const char* key, T& v) {
    // An absent key is no error here: the member keeps its initial value. Refusing such an answer
    // is left to readNaming.
    if (const json* j = find(key)) decode(*j, v, at(key));
  }
  template <class T>
  void opt(const char* key, std::optional<T>& v) {
    // The optional is engaged just when the key has a value, so "absent" and "present but empty"
    // stay distinct.
    if (const json* j = find(key)) decode(*j, v.emplace(), at(key));
  }
  template <class T>
  void nullable(const char* key, std::optional<T>& v) {
    // Null and absent both leave the member unset, so a null from Writer reads back as it was.
    opt(key, v);
  }
};

template <class R>
json write(const R& r) {
  return Writer::encode(r);
}

// Decodes into a fresh record and words the failure. A body that is a list gives "the answer is
// not a Group record: the body is not an object"; a wrong type deeper down gives
// "audit_trail.acknowledged is not text" after the colon.
template <class R>
Result<R> read(const json& j, const char* recordName) {
  R r;
  try {
    Reader::decode(j, r, "");
  } catch (const DecodeError& e) {
    return fail("the answer is not a {} record: {}{}", recordName,
                e.message.starts_with(" ") ? "the body" : "", e.message);
  }
  return r;
}

// The answer of a read the tool then acts on: the record, refused when one
// of `keys` is missing, null or empty, since taking it as empty would make
// the tool act on nothing (delete a list of no name, set an address of none).
template <class R>
Result<R> readNaming(const json& j, const char* recordName,
                     std::initializer_list<const char*> keys) {
  // Runs first, so from here on `j` is known to be an object whose named fields have the right
  // types.
  auto r = read<R>(j, recordName);
  if (!r) return r;
  for (const char* key : keys) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
      return fail("the answer is not a {} record: \"{}\" is missing", recordName, key);
    // Emptiness is tested for text and lists; a value of another type passes once it is present.
    // Text made of spaces counts as not empty.
    if ((it->is_string() && it->get_ref<const std::string&>().empty()) ||
        (it->is_array() && it->empty()))
      return fail("the answer is not a {} record: \"{}\" is empty", recordName, key);
  }
  return r;
}

}  // namespace

// The templates above are local to this file, so each record that others convert needs a plain
// function here.
json toJson(const Group& r) { return write(r); }
json toJson(const GroupUpdate& r) { return write(r); }
json toJson(const PersonaNew& r) { return write(r); }
json toJson(const Mailbox& r) { return write(r); }
json toJson(const UpdateMailbox& r) { return write(r); }
json toJson(const MailingList& r) { return write(r); }
json toJson(const MailingListMemberChange& r) { return write(r); }
json toJson(const UserAccount& r) { return write(r); }

// This and the next functions are the lenient readers: {} yields a Group with nothing filled in,
// and just a wrong type fails.
Result<Group> groupFromJson(const json& j) { return read<Group>(j, "Group"); }
Result<GroupUpdate> groupUpdateFromJson(const json& j) {
  return read<GroupUpdate>(j, "GroupUpdate");
}
Result<MailingList> mailingListFromJson(const json& j) {
  return read<MailingList>(j, "MailingList");
}
Result<MailingListMemberChange> memberChangeFromJson(const json& j) {
  return read<MailingListMemberChange>(j, "MailingListMemberChange");
}
Result<UserAccount> userAccountFromJson(const json& j) {
  return read<UserAccount>(j, "UserAccount");
}
Result<PersonaNew> personaNewFromJson(const json& j) { return read<PersonaNew>(j, "PersonaNew"); }
Result<Mailbox> mailboxFromJson(const json& j) { return read<Mailbox>(j, "Mailbox"); }
Result<UpdateMailbox> updateMailboxFromJson(const json& j) {
  return read<UpdateMailbox>(j, "UpdateMailbox");
}

// The strict counterpart for answers that are acted on: {"name": ""} passes groupFromJson but
// fails here with "name" is empty.
Result<Group> groupReadFromJson(const json& j) { return readNaming<Group>(j, "Group", {"name"}); }
Result<MailingList> mailingListReadFromJson(const json& j) {
  // The keys are checked in this order, so when both are missing the error names listName.
  return readNaming<MailingList>(j, "MailingList", {"listName", "groupType"});
}
Result<UserAccount> userAccountReadFromJson(const json& j) {
  return readNaming<UserAccount>(j, "UserAccount", {"username"});
}
Result<Mailbox> mailboxReadFromJson(const json& j) {
  // Just the address is insisted on; a mailbox without a quota or display name is still accepted.
  return readNaming<Mailbox>(j, "Mailbox", {"mail"});
}

}  // namespace ferroxctl::iam
