#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "entity/enums.hpp"

namespace ferroxctl {

/// The provisioning quota of a size in gigabytes: 5, 10 and 15 map to their
/// settings, everything else (1 and 0 included) to QUOTA_1_GB.
entity::QuotaSetting GetQuotaSetting(std::int64_t quota);

/// `str` with the German and a few other accented letters written out by the
/// organisation's own table (Ö → Oe, é → e, ñ → n …) and blanks removed, then
/// every Latin letter the table leaves written in ASCII (í → i, ø → o,
/// ł → l, ß → ss). Letters of other scripts are kept: check the result.
std::string ReplaceSpecialCharacters(std::string_view str);

}  // namespace ferroxctl
