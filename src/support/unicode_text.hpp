#pragma once

#include <string>
#include <string_view>

// Letters beyond ASCII, through ICU: the few places where a name in any Latin
// alphabet must become ASCII, or an upper-case text must be upper case in
// every alphabet. Input is UTF-8; bytes that are not UTF-8 come out as U+FFFD.

namespace ferroxctl {

/// `s` with every Latin letter written in ASCII (í → i, ø → o, ł → l, ß → ss,
/// Æ → AE), by ICU's "Latin-ASCII" transform; characters of other scripts are
/// kept as they are.
std::string transliterateLatinToAscii(std::string_view s);

/// True when every byte of `s` is a printable ASCII character (blank to '~').
bool isPrintableAscii(std::string_view s);

/// `s` in upper case by the Unicode rules, independent of the locale
/// ("züri" → "ZÜRI", "straße" → "STRASSE").
std::string upperUnicode(std::string_view s);

}  // namespace ferroxctl
