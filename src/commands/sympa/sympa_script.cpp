/*
 * Turns the collected Sympa values into the shell script by filling a mustache template read from
 * the local template directory. Rendering is separate from staging, so the text can be produced
 * without touching the output. The staged script takes its final name only when the caller commits
 * the StagedFiles.
 */
#include "commands/sympa/sympa_script.hpp"

#include <kainjow/mustache.hpp>

#include "support/files.hpp"
#include "support/staged_files.hpp"
#include "support/templates.hpp"

namespace ferroxctl::sympa {
namespace mustache = kainjow::mustache;

Result<std::string> renderSympaScript(const std::string& localTemplateDir,
                                      const SympaCommandInfo& info) {
  auto text = readFile(joinPath({localTemplateDir, kScriptTemplateName}));
  if (!text) return std::unexpected(text.error());
  mustache::data data;
  // The keys are the names the template uses; renaming one on either side alone makes the strict
  // rendering fail instead of leaving a blank in the script.
  data.set("FamiliesConfigDir", info.FamiliesConfigDir);
  data.set("MornaDataDir", info.MornaDataDir);
  data.set("LocalOutputDir", info.LocalOutputDir);
  data.set("LocalTemplateDir", info.LocalTemplateDir);
  data.set("Domains", templateList(info.Domains));
  data.set("ListsToUpdateCache", templateList(info.ListsToUpdateCache));
  data.set("SubscriberFilesToCheck", templateList(info.SubscriberFilesToCheck));
  data.set("FamilyFileDigests", templateList(info.FamilyFileDigests));
  return renderStrictTemplate(kScriptTemplateName, *text, data);
}

Result<void> generateSympaBashConfigurationScript(const std::string& localTemplateDir,
                                                  const std::string& outputFilename,
                                                  const SympaCommandInfo& info,
                                                  StagedFiles& files) {
  auto script = renderSympaScript(localTemplateDir, info);
  // Returning before the stage call keeps a failed rendering from adding anything to `files`.
  if (!script) return std::unexpected(script.error());
  return files.stage(outputFilename, *script, 0755);
}

}  // namespace ferroxctl::sympa
