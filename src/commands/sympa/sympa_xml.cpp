/*
 * Writes the Sympa family files, one XML document per robot, and returns a digest line for each so
 * that the script can recognise them. Lists are grouped by their robot, each group is rendered to
 * text in memory, and only when all of them succeeded are the files staged; the caller commits
 * them. The XML is built by a small writer that escapes text and rejects what XML cannot hold.
 * Lists must have been processed before, as the robot and the other derived settings are read as
 * they stand.
 */
#include "commands/sympa/sympa_xml.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "cliupdater/updater/checksum.hpp"
#include "support/staged_files.hpp"

namespace ferroxctl::sympa {
namespace {

// Length of the UTF-8 sequence at `s[i]` if it encodes a character XML 1.0
// allows (Char production), else 0.
std::size_t xmlCharLength(std::string_view s, std::size_t i) {
  // The cast matters because plain char may be signed, and a negative value would break the
  // comparisons and masks below. Index `i` itself must lie inside `s`.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    n = 1, cp = c;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // Must precede the loop, which reads the following bytes: a lone 0xC3 at the end announces two
  // bytes where one is left.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. For "ä", the bytes C3 A4, 0x03 is shifted to 0xC0 and
    // 0x24 added, giving 0xE4.
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80 decodes
  // to 0 in two bytes, is below 0x80 and is refused.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[n]) return 0;  // overlong form
  // Leaves out the other control characters, NUL among them, the surrogates, 0xFFFE and 0xFFFF,
  // and anything above 0x10FFFF.
  const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
  return allowed ? n : 0;
}

// Collects the document line by line in one string. Nesting is not tracked: the caller passes the
// level and pairs each open with a close. After an error the string ends in a half-written
// element, so the writer has to be dropped, as the callers here do.
class FamilyWriter {
 public:
  Result<void> element(int level, std::string_view name, std::string_view text) {
    line(level);
    out_ += '<';
    out_ += name;
    out_ += '>';
    if (auto ok = escaped(name, text); !ok) return ok;
    out_ += "</";
    out_ += name;
    out_ += '>';
    return {};
  }
  // The tag is copied unescaped, which lets it carry attributes; only fixed names and numbers may
  // go in.
  void open(int level, std::string_view tag) {
    line(level);
    out_ += '<';
    out_ += tag;
    out_ += '>';
  }
  void close(int level, std::string_view name) {
    line(level);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  // Moves the text out, so the writer is finished afterwards.
  std::string take() { return std::move(out_); }

 private:
  // Every line starts with two blanks and four more per level.
  void line(int level) {
    // The break goes before each line but the first, so the document ends without a newline. Level
    // 0 is indented by 2 blanks, level 2 by 10.
    if (!out_.empty()) out_ += '\n';
    out_.append(2 + 4 * static_cast<std::size_t>(level), ' ');
  }

  Result<void> escaped(std::string_view name, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = xmlCharLength(text, i);
      if (n == 0)
        return fail("the value of <{}> holds a character XML cannot carry (at byte {})", name, i);
      // Looking at the first byte is enough, since the characters singled out here are all ASCII;
      // a longer sequence reaches the default branch and is copied whole.
      switch (text[i]) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '"':
          out_ += "&#34;";
          break;
        case '\'':
          out_ += "&#39;";
          break;
        case '\t':
          out_ += "&#x9;";
          break;
        case '\n':
          out_ += "&#xA;";
          break;
        // A parser turns a literal carriage return into a line feed; written as a reference it
        // survives.
        case '\r':
          out_ += "&#xD;";
          break;
        default:
          out_.append(text.substr(i, n));
      }
      i += n;
    }
    return {};
  }

  std::string out_;
};

Result<void> writePersons(FamilyWriter& w, std::string_view tag,
                          const std::vector<SympaPerson>& persons) {
  for (const auto& p : persons) {
    w.open(2, fmt::format("{} multiple=\"{}\"", tag, p.Multiple));
    if (auto ok = w.element(3, "gecos", p.Gecos); !ok) return ok;
    if (auto ok = w.element(3, "email", p.Email); !ok) return ok;
    w.close(2, tag);
  }
  return {};
}

Result<void> writeList(FamilyWriter& w, const MailingListData& l) {
  // The order here is the order in the file, and element names can differ from the field names, as
  // with Subject. An empty value still produces its element, with nothing inside.
  const std::pair<std::string_view, const std::string*> elements[] = {
      {"Address", &l.Address},
      {"SympaSubject", &l.Subject},
      {"SympaSubjectTag", &l.SubjectTag},
      {"description", &l.Description},
      {"Type", &l.Type},
      {"OwnerGroup", &l.OwnerGroup},
      {"SendSetup", &l.SendSetup},
      {"FileGeneration", &l.FileGeneration},
      {"listname", &l.SympaListname},
      {"status", &l.SympaStatus},
      {"robot", &l.SympaRobot},
      {"SympaListLang", &l.SympaListLang},
      {"SympaSendSetup", &l.SympaSendSetup},
      {"SympaViewList", &l.SympaViewList},
      {"SympaViewListInfo", &l.SympaViewListInfo},
      {"SympaWhoCanAddSubscribers", &l.SympaWhoCanAddSubscribers},
      {"SympaWhoCanDeleteSubscribers", &l.SympaWhoCanDeleteSubscribers},
      {"SympaWhoCanSubscribe", &l.SympaWhoCanSubscribe},
      {"SympaWhoCanUnsubscribe", &l.SympaWhoCanUnsubscribe},
      {"SympaWhoCanInviteSubscribers", &l.SympaWhoCanInviteSubscribers},
      {"SympaWhoCanReviewSubscribers", &l.SympaWhoCanReviewSubscribers},
      {"SympaArchiveEnabled", &l.SympaArchiveEnabled},
      {"SympaArchiveWebAccess", &l.SympaArchiveWebAccess},
      {"SympaArchiveMailCommandsAccess", &l.SympaArchiveMailCommandsAccess},
  };
  w.open(1, "list");
  for (const auto& [name, text] : elements)
    if (auto ok = w.element(2, name, *text); !ok) return ok;
  // Unlike the elements above, this one is left out when empty, so its presence marks a list that
  // imports its members.
  if (!l.SympaImportMemberFilePath.empty())
    if (auto ok = w.element(2, "SympaImportMemberFilePath", l.SympaImportMemberFilePath); !ok)
      return ok;
  if (auto ok = writePersons(w, "owner", l.SympaMailingListOwners); !ok) return ok;
  // Moderators appear under the tag "editor".
  if (auto ok = writePersons(w, "editor", l.SympaMailingListModerators); !ok) return ok;
  w.close(1, "list");
  return {};
}

}  // namespace

Result<std::string> renderSympaFamily(const std::vector<const MailingListData*>& lists) {
  FamilyWriter w;
  w.open(0, "family");
  // The address is added to the error because the writer knows only the element and the byte
  // position.
  for (const MailingListData* l : lists)
    if (auto ok = writeList(w, *l); !ok) return wrap(ok.error(), "list {}: {}", l->Address);
  w.close(0, "family");
  return w.take();
}

Result<std::vector<std::string>> writeSympaXmlFiles(const std::string& outputDir,
                                                    const std::vector<MailingListData>& lists,
                                                    StagedFiles& files) {
  // A vector instead of a map keeps robots in order of first appearance. Lists with robots A, B, A
  // give A with the first and third list, then B with the second. The pointers refer into `lists`,
  // which is not changed meanwhile.
  std::vector<std::pair<std::string, std::vector<const MailingListData*>>> byRobot;
  for (const auto& l : lists) {
    auto it = std::find_if(byRobot.begin(), byRobot.end(),
                           [&](const auto& g) { return g.first == l.SympaRobot; });
    // Inserting may move the vector's storage, so the iterator is taken anew from the result.
    if (it == byRobot.end()) it = byRobot.insert(byRobot.end(), {l.SympaRobot, {}});
    it->second.push_back(&l);
  }
  // Rendering everything first means a bad character in the last list is found before the
  // directory is created or a file staged.
  std::vector<std::pair<std::string, std::string>> rendered;
  for (const auto& [robot, members] : byRobot) {
    auto text = renderSympaFamily(members);
    if (!text) return std::unexpected(text.error());
    rendered.emplace_back(fmt::format("{}/templates-{}.xml", outputDir, robot), std::move(*text));
  }
  mkdir(outputDir.c_str(), 0755);  // a failure shows when the first file is staged
  std::vector<std::string> digests;
  for (const auto& [path, text] : rendered) {
    if (auto ok = files.stage(path, text, 0644); !ok)
      return wrap(ok.error(), "Failed to create file: {}\n");
    // The digest is taken from the text handed to staging and paired with the same path, so both
    // describe the file the commit puts in place.
    digests.push_back(updater::Sha256Hex(text) + "  " + path);
  }
  return digests;
}

}  // namespace ferroxctl::sympa
