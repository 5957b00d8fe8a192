#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/field_table.hpp"

// How a plain YAML scalar resolves: what the reader makes of it, and so what
// the writer must quote.

namespace ferroxctl::yaml {

/// The YAML 1.2 core schema's reading of a plain scalar: null, true/false,
/// integers (decimal, 0x, 0o), floats and infinities, else the text itself.
fields::Json resolvePlainScalar(const std::string& s);

/// True when `s` is one of `words`.
bool isOneOf(std::string_view s, std::initializer_list<std::string_view> words);

}  // namespace ferroxctl::yaml
