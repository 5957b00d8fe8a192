/*
 * Prints the configuration file's path and reads or changes single settings in it. Get and set
 * both resolve the key first, through the table of known keys, and load the configuration only
 * once the name is accepted. From then on they use the table's spelling of the key, not the
 * operator's, and its secret flag decides how the value is shown or asked for.
 */
#include "commands/config_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "commands/command_context.hpp"
#include "commands/frame_hooks.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

namespace ferroxctl {
namespace {

Result<const ConfigKey*> knownKey(std::string_view name) {
  const auto& keys = configKeys();
  auto it = std::find_if(keys.begin(), keys.end(),
                         [&](const ConfigKey& k) { return equalsIgnoringCase(k.name, name); });
  // Points into the static table, so it stays valid after this function returns.
  if (it != keys.end()) return &*it;
  std::vector<std::string_view> names;
  for (const auto& k : keys) names.push_back(k.name);
  return fail("unknown configuration key \"{}\"; the keys are: {}", name, fmt::join(names, ", "));
}

// The known key named by the first argument, with the configuration loaded.
Result<const ConfigKey*> keyInStore(CommandContext& ctx) {
  auto key = knownKey(ctx.args.at(0));
  if (!key) return std::unexpected(key.error());
  if (auto loaded = loadConfiguration(ctx); !loaded) return std::unexpected(loaded.error());
  return *key;
}

}  // namespace

// The flag marks a secret. The order here is also the order in which completion and the
// unknown-key error list the names.
const std::vector<ConfigKey>& configKeys() {
  static const std::vector<ConfigKey> keys = {
      {"adUsername", false},
      {"adPassword", true},
      {"iamUsername", false},
      {"iamPassword", true},
      {"peopleServiceAccountUsername", false},
      {"peopleServiceAccountPassword", true},
      {"ldapBindUser", false},
      {"ldapBindPassword", true},
      {"smtpUser", false},
      {"smtpPassword", true},
      {"smtpFromEmailAddress", false},
      {"last_update_check", false},
  };
  return keys;
}

Result<void> configPathCommand(CommandContext& ctx) {
  // A configuration that fails to load gives its error and no path.
  if (auto loaded = loadConfiguration(ctx); !loaded) return loaded;
  ctx.console.out() << ctx.config.filePath() << "\n";
  return {};
}

Result<void> configGetCommand(CommandContext& ctx) {
  auto key = keyInStore(ctx);
  if (!key) return std::unexpected(key.error());
  const std::string value = ctx.config.get((*key)->name);
  // A secret's value is not printed, only whether there is one; an empty value reads as "(not
  // set)".
  if ((*key)->secret)
    ctx.console.out() << (value.empty() ? "(not set)" : "(set)") << "\n";
  else
    ctx.console.out() << escapeControlCharacters(value) << "\n";
  return {};
}

Result<void> configSetCommand(CommandContext& ctx) {
  auto found = keyInStore(ctx);
  if (!found) return std::unexpected(found.error());
  const ConfigKey& key = **found;
  std::string value;
  // The number of arguments decides, not their content: an explicit "" sets an empty value without
  // prompting.
  if (ctx.args.size() > 1) {
    value = ctx.args[1];
  } else {
    const std::string prompt = fmt::format("{}: ", key.name);
    const bool read = key.secret ? ctx.console.readSecretLine(prompt, value)
                                 : ctx.console.readPromptedLine(prompt, value);
    if (!read) return fail("no value for {} on standard input", key.name);
    if (value.ends_with('\r')) value.pop_back();  // a line ended the Windows way
  }
  ctx.config.set(key.name, value);
  // The success line comes only after the file is written, and names the key and the file but not
  // the value.
  if (auto written = ctx.config.writeBack(); !written)
    return wrap(written.error(), "could not update config: {}\n");
  ctx.console.out() << key.name << " set in " << ctx.config.filePath() << "\n";
  return {};
}

}  // namespace ferroxctl
