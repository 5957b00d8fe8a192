#include "commands/utils/mail_utils.hpp"

#include <array>
#include <utility>

#include "support/unicode_text.hpp"

namespace ferroxctl {

entity::QuotaSetting GetQuotaSetting(std::int64_t quota) {
  using Q = entity::QuotaSetting;
  switch (quota) {
    case 5:
      return Q::QUOTA_5_GB;
    case 10:
      return Q::QUOTA_10_GB;
    case 15:
      return Q::QUOTA_15_GB;
    default:
      return Q::QUOTA_1_GB;
  }
}

std::string ReplaceSpecialCharacters(std::string_view str) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTable{{
      {"Ö", "Oe"},
      {"ö", "oe"},
      {"Ä", "Ae"},
      {"ä", "ae"},
      {"Ü", "Ue"},
      {"ü", "ue"},
      {"é", "e"},
      {"è", "e"},
      {" ", ""},
      {"ç", "c"},
      {"ğ", "g"},
      {"ñ", "n"},
      {"á", "a"},
      {"ô", "o"},
      {"à", "a"},
  }};
  std::string out;
  out.reserve(str.size());
  std::size_t i = 0;
  while (i < str.size()) {
    bool replaced = false;
    for (const auto& [from, to] : kTable) {
      if (str.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += str[i++];
  }
  return transliterateLatinToAscii(out);
}

}  // namespace ferroxctl
