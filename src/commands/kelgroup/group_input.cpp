#include "commands/kelgroup/group_input.hpp"

#include "support/files.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::kelgroup {
namespace {

// Of an input record only the identifier counts; other keys are ignored.
struct GroupInput {
  std::string Identifier;
  static const fields::Table& Fields() {
    static const fields::Table t{
        "KelGroup",
        {fields::value<&GroupInput::Identifier>("Identifier", "identifier", "required")}};
    return t;
  }
};

}  // namespace

Result<std::vector<std::string>> ParseGroupInput(const std::string& text,
                                                 const std::string& fileName) {
  auto records = decodeYamlRecords<GroupInput>(text, fileName);
  if (!records) return std::unexpected(records.error());
  std::vector<std::string> identifiers;
  identifiers.reserve(records->size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    if ((*records)[i].Identifier.empty())
      return std::unexpected(decodeFailure(
          fileName, text, fields::DecodeError{{i}, "the record names no group identifier"}));
    identifiers.push_back(std::move((*records)[i].Identifier));
  }
  return identifiers;
}

Result<std::vector<std::string>> ReadGroupInput(const std::string& fileName) {
  auto text = readFile(fileName);
  if (!text) return std::unexpected(text.error());
  return ParseGroupInput(*text, fileName);
}

}  // namespace ferroxctl::kelgroup
