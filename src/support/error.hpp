#pragma once

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace ferroxctl {

/// A failure travelling up the call chain. `message` is the full text as it is
/// shown to the operator; `cause` keeps the wrapped error attached where a
/// layer added context around it ("%w").
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  Error(std::string msg, Error wrapped)
      : message(std::move(msg)), cause(std::make_shared<const Error>(std::move(wrapped))) {}

  const std::string& what() const { return message; }
};

template <typename T>
using Result = std::expected<T, Error>;

/// An unexpected value carrying a message built with fmt.
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

/// Wraps `cause` in a new message; `format` receives the cause's text as its
/// last argument, so "could not get URL: {}" yields "could not get URL: <cause>".
template <typename... Args>
std::unexpected<Error> wrap(const Error& cause,
                            fmt::format_string<Args..., const std::string&> format,
                            Args&&... args) {
  return std::unexpected(
      Error(fmt::format(format, std::forward<Args>(args)..., cause.message), cause));
}

}  // namespace ferroxctl
