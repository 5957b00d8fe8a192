#pragma once

#include <string>

#include "support/error.hpp"

namespace ferroxctl {

// Every deployment setting of the organisation's build: server addresses,
// directory locations, mail domains and the like. They are compiled in and never
// read from the user's files. Each entry: name, built-in value, what it is.
// Where the real value is the deployment's to supply, the built-in value is a
// placeholder shaped like the real thing.
#define FERROXCTL_SETTINGS(X)                                                               \
  /* organisation services */                                                               \
  X(peopleAddress, "people.rud.morna.example:443", "People service, host:port")             \
  X(resourcesAddress, "resources.rud.morna.example:443", "Resources service, host:port")    \
  X(organisationMailDomain, "morna.example", "the organisation's own mail domain")          \
  /* self-update */                                                                         \
  X(updateUrlSchemaAddress, "https://tools.morna.example/ferroxctl/url-schema.json",         \
    "the tools server's URL schema document (HTTPS)")                                        \
  X(updateDownloadBaseAddress, "https://tools.maker.example",                                 \
    "HTTPS origin that download paths of builds are appended to (no trailing slash)")        \
  /* trust */                                                                               \
  X(extraRootCAFile, "",                                                                    \
    "PEM file trusted beside the system store for every TLS peer (empty in the product)")

/// The deployment settings. Fields are named as in the table above.
struct Settings {
#define FERROXCTL_SETTING_FIELD(name, value, help) std::string name = value;
  FERROXCTL_SETTINGS(FERROXCTL_SETTING_FIELD)
#undef FERROXCTL_SETTING_FIELD

  /// The organisation's built-in values.
  static Settings builtIn();
  /// The built-in values with those named in a JSON object file replaced, or
  /// every "*.json" file of a directory in name order. Unknown names are an
  /// error, so a misspelt override cannot silently leave a real address in
  /// place. Used only by the sandbox build.
  static Result<Settings> withOverrides(const std::string& path);
};

/// The process's settings, fixed at start-up by the entry point.
const Settings& settings();
/// Sets the process's settings; the entry point calls it once, tests may call it.
void setSettings(Settings s);

}  // namespace ferroxctl
