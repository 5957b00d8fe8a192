#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/iam/errors.hpp"
#include "openapi/iam/operations.hpp"
#include "support/error.hpp"
#include "support/text.hpp"

namespace ferroxctl {

/// A read of the IAM web service: 404 and a 200 answer without JSON give
/// nothing; other statuses fail in the IAM error format with `method`.
template <typename T, typename Record, typename Convert>
Result<std::optional<T>> iamRead(const Result<iam::Answer<Record>>& answer, std::string_view method,
                                 Convert convert) {
  if (!answer) return std::unexpected(answer.error());
  if (answer->StatusCode == 404) return std::optional<T>();
  if (answer->StatusCode != 200)
    return std::unexpected(iam::IamError(method, answer->StatusCode, answer->Body));
  if (!answer->JSON) return std::optional<T>();
  return std::optional<T>(convert(*answer->JSON));
}

/// A change of the IAM web service that succeeds with 200 only.
template <typename Record>
Result<void> iamChange(const Result<iam::Answer<Record>>& answer, std::string_view method) {
  if (!answer) return std::unexpected(answer.error());
  if (answer->StatusCode != 200)
    return std::unexpected(iam::IamError(method, answer->StatusCode, answer->Body));
  return {};
}

/// The values of `from` that `other` lacks (texts compared exactly), in the order of `from`.
inline std::vector<std::string> missingFrom(const std::vector<std::string>& from,
                                            const std::vector<std::string>& other) {
  std::vector<std::string> out;
  for (const auto& v : from)
    if (std::find(other.begin(), other.end(), v) == other.end()) out.push_back(v);
  return out;
}

/// The addresses of `from` that `other` lacks, compared without regard to
/// case as the directory compares them, in the order of `from`.
inline std::vector<std::string> addressesMissingFrom(const std::vector<std::string>& from,
                                                     const std::vector<std::string>& other) {
  std::vector<std::string> out;
  for (const auto& v : from)
    if (std::none_of(other.begin(), other.end(),
                     [&](const std::string& o) { return equalsIgnoringCase(o, v); }))
      out.push_back(v);
  return out;
}

}  // namespace ferroxctl
