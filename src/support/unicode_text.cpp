/*
 * Folds Latin letters to ASCII and upper-cases text by converting UTF-8 to ICU's UnicodeString and
 * back. Text that is already printable ASCII skips ICU when folding.
 */
#include "support/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace ferroxctl {
namespace {

// One transform per thread: ICU's transliterators are not meant to be shared
// between threads, and building one costs far more than using it.
const icu::Transliterator* latinToAscii() {
  thread_local std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    // A failed creation is stored as null and not retried on this thread; the caller then returns
    // the text without folding it.
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return t.get();
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string transliterateLatinToAscii(std::string_view s) {
  if (isPrintableAscii(s)) return std::string(s);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  if (const auto* t = latinToAscii()) t->transliterate(u);
  return toUtf8(u);
}

bool isPrintableAscii(std::string_view s) {
  // Read as unsigned, the bytes of a multi-byte character are 0x80 or more and fail the upper
  // bound.
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string upperUnicode(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  // The root locale keeps language rules out, such as the Turkish one that turns i into a dotted
  // capital İ.
  u.toUpper(icu::Locale::getRoot());
  return toUtf8(u);
}

}  // namespace ferroxctl
