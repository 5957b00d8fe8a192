#include "commands/output.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "support/text.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {
namespace {

enum class Format { Json, Yaml, None };

Format formatOf(std::string_view name) {
  if (equalsIgnoringCase(name, "json")) return Format::Json;
  if (equalsIgnoringCase(name, "yaml")) return Format::Yaml;
  return Format::None;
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

std::string objectToOutputString(const entity::ResourceData& object,
                                 std::string_view outputFormat) {
  Format format = formatOf(outputFormat);
  if (format == Format::None) return {};
  return render(encode(object, format), format);
}

std::string objectToOutputString(const std::vector<const entity::ResourceData*>& objects,
                                 std::string_view outputFormat) {
  Format format = formatOf(outputFormat);
  if (format == Format::None) return {};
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
