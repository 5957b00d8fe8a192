#include "commands/output.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>

#include "entity/records.hpp"
#include "support/console.hpp"
#include "support/text.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {
namespace {

enum class Format { Json, Yaml, Name, Table, None };

Format formatOf(std::string_view name) {
  if (equalsIgnoringCase(name, "json")) return Format::Json;
  if (equalsIgnoringCase(name, "yaml")) return Format::Yaml;
  if (equalsIgnoringCase(name, "name")) return Format::Name;
  if (equalsIgnoringCase(name, "table")) return Format::Table;
  return Format::None;
}

// The name an operator gives `describe` or `delete-dbl`: the institution's
// name of the object, else (a contact) its address.
std::string nameOf(const entity::ResourceData& o, const fields::Json& form) {
  if (auto it = form.find("kelName"); it != form.end() && it->is_string() && !it->empty())
    return it->get<std::string>();
  return o.GetEmailAddress();
}

using Row = std::array<std::string, 4>;

Row rowOf(const entity::ResourceData& o) {
  const fields::Json form = o.fileForm(fields::Secrets::Omit);
  std::string members = "-";
  if (const auto* withMembers = dynamic_cast<const entity::ResourceDataWithMembers*>(&o))
    members = std::to_string(withMembers->GetMemberIdentifiers().size());
  std::string visibility = "-";
  if (auto it = form.find("visibility"); it != form.end() && it->is_number_integer()) {
    for (const auto& n : entity::enumNames(entity::VisibilityStatus{}))
      if (n.value == it->get<std::int64_t>() && n.value != 0) visibility = n.name;
  }
  return {escapeControlCharacters(nameOf(o, form)), escapeControlCharacters(o.GetEmailAddress()),
          members, visibility};
}

std::string table(const std::vector<const entity::ResourceData*>& objects) {
  std::vector<Row> rows{{"NAME", "ADDRESS", "MEMBERS", "VISIBILITY"}};
  for (const auto* o : objects) rows.push_back(rowOf(*o));
  std::array<size_t, 4> width{};
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i + 1 < row.size(); ++i) line += fmt::format("{:<{}}   ", row[i], width[i]);
    text += line + row.back() + "\n";
  }
  return text;
}

std::string names(const std::vector<const entity::ResourceData*>& objects) {
  std::string text;
  for (const auto* o : objects)
    text += escapeControlCharacters(nameOf(*o, o->fileForm(fields::Secrets::Omit))) + "\n";
  return text;
}

fields::Json encode(const entity::ResourceData& o, Format format) {
  return format == Format::Json ? o.fileForm(fields::Secrets::Omit)
                                : o.inspectionForm(fields::Secrets::Omit);
}

std::string render(const fields::Json& value, Format format) {
  try {
    if (format == Format::Json) return value.dump();
    return jsonToYaml(value);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

bool isLineFormat(std::string_view outputFormat) {
  const Format format = formatOf(outputFormat);
  return format == Format::Name || format == Format::Table;
}

std::string objectToOutputString(const entity::ResourceData& object,
                                 std::string_view outputFormat) {
  Format format = formatOf(outputFormat);
  if (format == Format::None) return {};
  if (format == Format::Name) return names({&object});
  if (format == Format::Table) return table({&object});
  return render(encode(object, format), format);
}

std::string objectToOutputString(const std::vector<const entity::ResourceData*>& objects,
                                 std::string_view outputFormat) {
  Format format = formatOf(outputFormat);
  if (format == Format::None) return {};
  if (format == Format::Name) return names(objects);
  if (format == Format::Table) return table(objects);
  if (objects.empty()) return render(fields::Json::array(), format);
  // Item by item: a sequence's text is its items' texts one after the other
  // (joined with commas in JSON), and no tree of the whole list is built.
  std::string text = format == Format::Json ? "[" : "";
  fields::Json one = fields::Json::array();
  for (size_t i = 0; i < objects.size(); ++i) {
    if (format == Format::Yaml) {
      // Straight from the record into the text; a failure drops the whole
      // text as render does.
      try {
        appendInspectionYamlItem(objects[i]->table(), objects[i]->object(), fields::Secrets::Omit,
                                 text);
      } catch (const std::exception&) {
        return {};
      }
      continue;
    }
    one.clear();
    one.push_back(encode(*objects[i], format));
    std::string item = render(one, format);
    if (item.empty()) return {};
    if (i > 0) text += ',';
    text.append(item, 1, item.size() - 2);
  }
  if (format == Format::Json) text += ']';
  return text;
}

}  // namespace ferroxctl
