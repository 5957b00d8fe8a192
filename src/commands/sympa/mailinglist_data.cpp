/*
 * Turns the YAML definition of mailing lists into checked records. loadMailingListData reads the
 * file and hands its text to parseMailingListData, which decodes all lists and then validates them
 * one by one against the table that Fields returns. Callers get either the whole vector or an
 * error, so a single broken list keeps the others from being used. The two table functions build
 * their table on the first call and share it afterwards.
 */
#include "commands/sympa/mailinglist_data.hpp"

#include <algorithm>
#include <string_view>

#include "support/files.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::sympa {

using fields::value;

namespace {

// The one rule for a list's name, for both Sympa commands: the local part
// names a file on the list server and locally (the list's directory, its
// membership file) and the address goes into the configuration script, so it
// holds only letters, digits and "._+-" around its "@", and does not hide as
// a dot file.
bool usableListName(const fields::Scalar& s) {
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._+-@").find(c) != std::string_view::npos;
  };
  // Without an "@", find returns npos and substr takes the whole text, so the dot check still has
  // a local part to look at.
  std::string_view local = std::string_view(s.text).substr(0, s.text.find('@'));
  return !local.starts_with('.') && std::all_of(s.text.begin(), s.text.end(), allowed);
}

// Empty text passes, so a list may leave fileGeneration out. The check is registered under the
// name "oneof", and that is the tag a failure reports.
bool emptyOrFileGeneration(const fields::Scalar& s) {
  return s.text.empty() || s.text == "scripted" || s.text == "manual";
}

}  // namespace

// These keys carry no rules, so a permission with an unknown type or role is not rejected here.
const fields::Table& MailingListPermission::Fields() {
  static const fields::Table t{
      "MailingListPermission",
      {
          value<&MailingListPermission::Identifier>("Identifier", "identifier"),
          value<&MailingListPermission::Type>("Type", "type"),
          value<&MailingListPermission::Role>("Role", "role"),
      }};
  return t;
}

const fields::Table& MailingListData::Fields() {
  static const fields::Table t{
      "MailingListData",
      {
          value<&MailingListData::Address>("Address", "address", "required,email")
              .rule("sympalistname", usableListName),
          value<&MailingListData::Subject>("Subject", "subject", "required"),
          value<&MailingListData::SubjectTag>("SubjectTag", "subjectTag", "required"),
          value<&MailingListData::Description>("Description", "description", "required"),
          value<&MailingListData::Type>(
              "Type", "type",
              "required,oneof=internalSympaManaged importFromFile newsletterSwitch "
              "newsletterPublic contactEmailOfGroups groupMembers"),
          value<&MailingListData::OwnerGroup>("OwnerGroup", "ownerGroup", "required"),
          fields::recordList<&MailingListData::Permissions>("Permissions", "permissions"),
          value<&MailingListData::SendSetup>(
              "SendSetup", "sendSetup",
              "required,oneof=moderated moderatedForNonSubscribers public"),
          value<&MailingListData::FileGeneration>("FileGeneration", "fileGeneration")
              .rule("oneof", emptyOrFileGeneration),
      }};
  return t;
}

bool isImportType(std::string_view type) {
  return type == kImportFromFile || type == kContactEmailOfGroups || type == kGroupMembers;
}

Result<std::vector<MailingListData>> parseMailingListData(std::string_view text,
                                                          std::string_view file) {
  auto lists = decodeYamlRecords<MailingListData>(text, file);
  if (!lists) return std::unexpected(lists.error());
  // Decoding has covered the whole text by now, so a decoding error in the last list is reported
  // before a broken rule in the first. The message counts lists from 1: index 2 is named as list
  // 3.
  for (std::size_t i = 0; i < lists->size(); ++i) {
    const auto lines = fields::validate((*lists)[i]);
    if (!lines.empty())
      return fail("file {}: list {} ({}) is not valid:\n{}", file, i + 1, (*lists)[i].Address,
                  fields::joinLines(lines));
  }
  return lists;
}

Result<std::vector<MailingListData>> loadMailingListData(const std::string& filename) {
  auto text = readFile(filename);
  if (!text) return std::unexpected(text.error());
  return parseMailingListData(*text, filename);
}

}  // namespace ferroxctl::sympa
