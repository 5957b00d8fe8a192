#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

struct CommandEntry;
struct OptionValues;

/// The command line of the sync that `rehearsal` ("rehearse sync dbl")
/// stands for, as the parser would take it back: its words ("sync", "dbl"),
/// every option of the sync that differs from its default ("--name" for a
/// switch, "--name=value" otherwise), "--verbose" when -v was given, then
/// "--" and `args` when there are any. The program's other options
/// (addresses, configuration folder) are left out: the rehearsal gives its
/// own. A relative file or folder value is made
/// absolute against `workingDir`, since the sync runs in a folder of its own.
std::vector<std::string> rehearsedSyncWords(const CommandEntry& rehearsal,
                                            const OptionValues& values,
                                            const std::vector<std::string>& args,
                                            const std::string& workingDir);

}  // namespace ferroxctl
