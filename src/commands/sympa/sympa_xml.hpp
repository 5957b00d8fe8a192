#pragma once

// The family instantiation files of the Sympa server: one XML file per list
// domain (Sympa robot), in the fixed layout the server's family expects.

#include <string>
#include <vector>

#include "commands/sympa/mailinglist_data.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class StagedFiles;
}

namespace ferroxctl::sympa {

/// The text of one family file holding `lists` (processed lists of one
/// robot). Fails, naming the list and element, on a value that is not UTF-8 or
/// holds a character XML 1.0 cannot carry even escaped.
Result<std::string> renderSympaFamily(const std::vector<const MailingListData*>& lists);

/// Stages "<outputDir>/templates-<robot>.xml" for every robot of `lists`
/// (file order kept within a robot); the output directory is created (one
/// level) when missing. Every file is rendered before the first is staged.
/// Gives a line "<SHA-256>  <path>" per file (sha256sum's form), for the
/// configuration script to check that it applies these very files.
Result<std::vector<std::string>> writeSympaXmlFiles(const std::string& outputDir,
                                                    const std::vector<MailingListData>& lists,
                                                    StagedFiles& files);

}  // namespace ferroxctl::sympa
