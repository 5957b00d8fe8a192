#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "entity/resource_data.hpp"
#include "support/console.hpp"

namespace ferroxctl {

/// The text form of records for the inspection commands. The format name is
/// taken without regard to case: "json" gives compact JSON in the file form,
/// "yaml" YAML in the inspection form (block style, four spaces per level);
/// any other format, or a record that cannot be encoded, the empty text.
/// Secret fields are never part of it.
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

/// Prints objectToOutputString followed by a line break.
template <typename T>
void printObjectToStdout(Console& console, const T& object, std::string_view outputFormat) {
  console.out() << objectToOutputString(object, outputFormat) << "\n";
}

}  // namespace ferroxctl
