#pragma once

// The checks behind the rule names of field tables.

#include <string_view>

#include "support/field_table.hpp"

namespace ferroxctl::fields::rules {

/// Mail address syntax: the "valid e-mail address" of the WHATWG HTML standard
/// (the check browsers apply to <input type=email>): a local part of letters,
/// digits and .!#$%&'*+/=?^_`{|}~- , an at sign, and a domain of dot-separated
/// labels of letters, digits and inner hyphens, each at most 63 characters.
bool isEmailAddress(std::string_view s);

/// Whether `value` (the field `f` of an object) satisfies field-level rule `r`.
bool holds(const Rule& r, const Field& f, const void* value);

/// Whether a scalar (a field's value or a list element) satisfies `r`.
bool holdsScalar(const Rule& r, const Scalar& s);

}  // namespace ferroxctl::fields::rules
