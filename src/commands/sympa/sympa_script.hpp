#pragma once

#include <string>

#include "commands/sympa/sympa_lists.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class StagedFiles;
}

namespace ferroxctl::sympa {

/// The script template's file name inside the template directory, and the
/// name it is registered under.
inline constexpr const char* kScriptTemplateName = "apply-sympa-mailinglists.sh";

/// Renders the template "<localTemplateDir>/apply-sympa-mailinglists.sh" with
/// `info` (values HTML-escaped; a name the data lacks is an error).
Result<std::string> renderSympaScript(const std::string& localTemplateDir,
                                      const SympaCommandInfo& info);

/// Renders the script and stages it as `outputFilename` (executable by all,
/// writable by its owner). Read, parse, render and write errors are returned.
Result<void> generateSympaBashConfigurationScript(const std::string& localTemplateDir,
                                                  const std::string& outputFilename,
                                                  const SympaCommandInfo& info, StagedFiles& files);

}  // namespace ferroxctl::sympa
