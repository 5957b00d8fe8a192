/*
 * Formats one line per outside call and writes it to the console's error stream. A CallTimer reads
 * the clock when it is made and again in done, and hands the difference to CallLog::write. A log
 * without a console is off: the timer then leaves the clock alone and write returns at once, so
 * callers need no check of their own.
 */
#include "support/call_log.hpp"

#include <fmt/format.h>

#include <ostream>

#include "support/clock.hpp"
#include "support/console.hpp"

namespace ferroxctl {
namespace {

// A directory filter can name hundreds of accounts; a line shows its start.
constexpr size_t kLongestObject = 200;

std::string_view shortened(std::string_view object, bool& cut) {
  cut = object.size() > kLongestObject;
  if (!cut) return object;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split: if byte 200
  // is the second of a two-byte character, the cut falls at 199. The object is longer than the
  // limit here, so object[end] is in range.
  size_t end = kLongestObject;
  while (end > 0 && (static_cast<unsigned char>(object[end]) & 0xC0) == 0x80) --end;
  return object.substr(0, end);
}

}  // namespace

std::chrono::steady_clock::time_point CallLog::now() const {
  return clock_ ? clock_->steadyNow() : std::chrono::steady_clock::time_point();
}

void CallLog::write(std::string_view service, std::string_view operation, std::string_view object,
                    std::string_view result, std::chrono::nanoseconds took) {
  if (!on()) return;
  const std::string_view firstLine = result.substr(0, result.find('\n'));
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string line = fmt::format("call {} {}", service, operation);
  bool cut = false;
  // Cut before escaping, so the limit counts the object's own bytes and no escape sequence is
  // split.
  if (!object.empty()) line += " " + escapeControlCharacters(shortened(object, cut));
  if (cut) line += "…";
  line += fmt::format(": {} in {:.1f} ms\n", escapeControlCharacters(firstLine), ms);
  // The line is complete by now, so threads wait for each other only during the write and flush.
  std::lock_guard lock(mutex_);
  console_->err() << line << std::flush;
}

CallLog& noCallLog() {
  static CallLog off;
  return off;
}

// The service and operation are kept as views, so their text must outlive the timer; the object is
// owned.
CallTimer::CallTimer(CallLog& log, std::string_view service, std::string_view operation,
                     std::string object)
    : log_(log), service_(service), operation_(operation), object_(std::move(object)) {
  if (log_.on()) started_ = log_.now();
}

void CallTimer::done(std::string_view result) {
  if (!log_.on()) return;
  log_.write(service_, operation_, object_, result, log_.now() - started_);
}

}  // namespace ferroxctl
