#pragma once

#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {
struct CommandContext;
struct Settings;
}  // namespace ferroxctl

namespace ferroxctl::rehearse {

/// What a rehearsal runs: the sandbox's control script and its two programs.
struct SandboxTools {
  std::string ctl;       // <sandbox folder>/ctl
  std::string services;  // ferrox-sandbox, the simulated services
  std::string program;   // ferroxctl-sandbox, this program pointed at a sandbox
};

/// The tools beside `executable` (this program's path): the two programs in
/// its folder, and the sandbox folder `sandboxDir` when given, else
/// "../share/ferroxctl/sandbox" (installed) or "../sandbox" (the source tree
/// of a build folder inside it). Fails naming what is missing and where it
/// was looked for.
Result<SandboxTools> findSandboxTools(const std::string& executable, const std::string& sandboxDir);

/// Refuses settings that could send anything beyond this machine: every
/// service address must be on loopback (127.0.0.1, localhost, [::1]) and
/// differ from the organisation's built-in one. The error names the first
/// setting that does not.
Result<void> refuseOutsideAddresses(const Settings& served);

/// `ferroxctl rehearse sync KIND …`: takes a snapshot of the institution (or
/// uses --snapshot DIR), starts a private sandbox from it with a private
/// configuration, runs the sync `syncWords` ("sync", KIND, options) there
/// without questions and a second time as a dry run, stops the sandbox
/// (unless --keep) and prints the plan, what failed, the directory's change
/// and whether the second run converges. Sets the status as the sync's:
/// 1 when a change failed or the sync stopped, 2 with --detailedExitCode
/// when it plans changes, 130 when interrupted.
Result<void> rehearseCommand(CommandContext& ctx, const std::vector<std::string>& syncWords);

}  // namespace ferroxctl::rehearse
