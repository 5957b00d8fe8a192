/*
 * Renders mustache text and turns what plain mustache would pass over into errors. The text is
 * first searched for refused tag openings, then parsed, then rendered through a context that
 * watches the lookups. Neither a lookup nor the "inc" lambda can return an error from inside the
 * renderer, so each leaves its first failure in the context, and the outcome is decided once
 * rendering has ended.
 */
#include "support/templates.hpp"

#include <fmt/format.h>

#include <charconv>

namespace ferroxctl {
namespace mustache = kainjow::mustache;
namespace {

// Escapes for HTML text and quoted attribute values; NUL can't be written as a
// character reference, so it becomes the replacement character.
std::string htmlEscape(const std::string& s) {
  std::string out;
  // Leaves an eighth spare for escapes, so 80 bytes reserve 90; text that needs more simply makes
  // the string grow.
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        out += "&#xFFFD;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A context that remembers the first name it could not resolve.
class StrictContext : public mustache::context<std::string> {
 public:
  explicit StrictContext(const mustache::data* data) : context(data) {}
  const mustache::data* get(const std::string& name) const override {
    return note(name, context::get(name));
  }
  const mustache::data* get_partial(const std::string& name) const override {
    return note(name, context::get_partial(name));
  }
  // Mutable because the lookups that set it are const overrides.
  mutable std::string missing;
  mutable std::string lambdaError;

 private:
  const mustache::data* note(const std::string& name, const mustache::data* found) const {
    // Only the first name is kept; found is passed on unchanged, so rendering runs to its end even
    // after a miss.
    if (!found && missing.empty()) missing = name;
    return found;
  }
};

// Checks the template before it sees any value: every insertion must go
// through the escaping of the renderer.
Result<void> checkEscapedOnly(const std::string& name, const std::string& text) {
  // This is a plain text search made before parsing, so a match is refused even inside a comment
  // tag.
  for (const char* raw : {"{{{", "{{&", "{{="}) {
    if (auto at = text.find(raw); at != std::string::npos) {
      return fail(
          "template: {}: \"{}\" at offset {}: values must be inserted with {{{{name}}}} so they "
          "are escaped",
          name, raw, at);
    }
  }
  return {};
}

}  // namespace

Result<std::string> renderStrictTemplate(const std::string& name, const std::string& text,
                                         const mustache::data& data) {
  if (auto ok = checkEscapedOnly(name, text); !ok) return std::unexpected(ok.error());
  mustache::mustache tmpl(text);
  if (!tmpl.is_valid()) return fail("template: {}: {}", name, tmpl.error_message());
  tmpl.set_custom_escape(htmlEscape);
  // The caller's data is const, so "inc" is added to a copy.
  mustache::data root = data;
  // The lambda must be in root before the context over root exists, so it captures this pointer by
  // reference and sees the context once it is assigned below.
  StrictContext* current = nullptr;
  // "inc": the rendered section text as an integer, plus one.
  root.set("inc",
           mustache::lambda2{[&current](const std::string& body, const mustache::renderer& render) {
             const std::string inner = render(body, false);
             long long n = 0;
             auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), n);
             // Both tests are needed: "6x" parses as 6 but stops before the end, while an empty
             // text or a number too large for long long sets ec. Leading blanks are refused too,
             // as from_chars doesn't skip them.
             if (ec != std::errc() || end != inner.data() + inner.size()) {
               if (current && current->lambdaError.empty()) {
                 current->lambdaError = fmt::format("inc: {:?} is not an integer", inner);
               }
               return std::string();
             }
             return std::to_string(n + 1);
           }});
  StrictContext ctx(&root);
  current = &ctx;
  std::string out = tmpl.render(ctx);
  // The earlier check covers parsing; this one covers errors raised while rendering.
  if (!tmpl.is_valid()) return fail("template: {}: {}", name, tmpl.error_message());
  // Tested before lambdaError because a missing name inside "inc" renders as an empty text, which
  // then also fails as an integer; the name is the real cause.
  if (!ctx.missing.empty()) return fail("template: {}: no value named \"{}\"", name, ctx.missing);
  if (!ctx.lambdaError.empty()) return fail("template: {}: {}", name, ctx.lambdaError);
  return out;
}

// An empty vector still gives a list, so a section over it renders nothing instead of failing as a
// missing name.
kainjow::mustache::data templateList(const std::vector<std::string>& items) {
  mustache::data list{mustache::data::type::list};
  for (const auto& item : items) list.push_back(item);
  return list;
}

}  // namespace ferroxctl
