# Writes the commit and the build date that `ferroxctl --version` shows into
# the source file OUT, only when they changed: it is then recompiled once per
# commit or day, not at every build. SOURCE_DATE_EPOCH, when set, fixes the
# date (reproducible builds).
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(WRITE "${OUT}.new" "// Written by cmake/build_info.cmake.
#include \"commands/build_info.hpp\"

namespace ferroxctl {

std::string_view buildCommit() { return \"${commit}\"; }

std::string_view buildDate() { return \"${date}\"; }

}  // namespace ferroxctl
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
