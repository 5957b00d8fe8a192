#include "manager/identifier_patterns.hpp"

#include <re2/re2.h>

namespace ferroxctl {

// Each compiled on first use (not at every start of the program, where most
// commands never match a name) and shared read-only afterwards.
const re2::RE2& dblRegex() {
  static const re2::RE2 re("^morna-dbl-(?P<identifier>[0-9]{1,3})$");
  return re;
}
const re2::RE2& smbSecRegex() {
  static const re2::RE2 re("^morna-smb-(?P<identifier>[0-9]{1,3})$");
  return re;
}
const re2::RE2& smbIdentifierRegex() {
  static const re2::RE2 re("^smb-(?P<identifier>[0-9]{1,3})-(?P<orgKey>[a-z]{3,10})$");
  return re;
}

}  // namespace ferroxctl
