#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "entity/resource_data.hpp"
#include "support/console.hpp"

namespace ferroxctl {

/// The text form of records for the inspection commands. The format name is
/// taken without regard to case: "json" gives compact JSON in the file form
/// (one document, keys in the record's field order), "yaml" YAML in the
/// inspection form (block style, four spaces per level), "name" one name per
/// line (the name `describe` takes), "table" a header and one aligned line
/// per record (name, address, member count, visibility); any other format, or
/// a record that cannot be encoded, the empty text. Secret fields are never
/// part of it. The lines of "name" and "table" each end with a line break.
std::string objectToOutputString(const entity::ResourceData& object, std::string_view outputFormat);
/// The same for a list of records (a JSON or YAML sequence).
std::string objectToOutputString(const std::vector<const entity::ResourceData*>& objects,
                                 std::string_view outputFormat);

template <typename T>
std::string objectToOutputString(const std::vector<T>& objects, std::string_view outputFormat) {
  std::vector<const entity::ResourceData*> all;
  all.reserve(objects.size());
  for (const auto& o : objects) all.push_back(&o);
  return objectToOutputString(all, outputFormat);
}

/// True for the formats whose text is whole lines ("name", "table").
bool isLineFormat(std::string_view outputFormat);

/// Prints objectToOutputString followed by a line break (a text of whole
/// lines as it is, so an empty list prints nothing a script would read).
template <typename T>
void printObjectToStdout(Console& console, const T& object, std::string_view outputFormat) {
  console.out() << objectToOutputString(object, outputFormat);
  if (!isLineFormat(outputFormat)) console.out() << "\n";
}

/// The values `-o` takes.
inline constexpr std::string_view kOutputFormats[] = {"yaml", "json", "name", "table"};

}  // namespace ferroxctl
