#include "manager/identifier_patterns.hpp"

#include <re2/re2.h>

namespace ferroxctl {
namespace {

// Compiled when the program starts and shared read-only afterwards.
const re2::RE2 kDbl("^morna-dbl-(?P<identifier>[0-9]{1,3})$");
const re2::RE2 kSmbSec("^morna-smb-(?P<identifier>[0-9]{1,3})$");
const re2::RE2 kSmbIdentifier("^smb-(?P<identifier>[0-9]{1,3})-(?P<orgKey>[a-z]{3,10})$");

}  // namespace

const re2::RE2& dblRegex() { return kDbl; }
const re2::RE2& smbSecRegex() { return kSmbSec; }
const re2::RE2& smbIdentifierRegex() { return kSmbIdentifier; }

}  // namespace ferroxctl
