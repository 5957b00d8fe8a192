/*
 * Makes a calling thread wait for a configurable time, and reads such times from a JSON file. The
 * setter and the wait share a delay and a pause function under one mutex. The file reader is
 * independent of them: it returns plain values that a caller has to hand to the setter.
 */
#include "fake/call_delay.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

namespace ferroxsandbox {

void CallDelay::set(std::chrono::milliseconds delay, Pause pause) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
  pause_ = std::move(pause);
}

void CallDelay::apply() const {
  std::chrono::milliseconds delay;
  Pause pause;
  {
    // Both values are copied under the lock and the wait happens after its release, so concurrent
    // calls wait side by side and set() need not sit out a running pause.
    std::lock_guard lock(mutex_);
    delay = delay_;
    pause = pause_;
  }
  if (delay.count() <= 0) return;
  if (pause)
    pause(delay);
  else
    std::this_thread::sleep_for(delay);
}

ferroxctl::Result<SandboxSpeed> loadSandboxSpeed(const std::string& file) {
  SandboxSpeed speed;
  std::error_code ec;
  // A failed check puts its error in ec and yields false, so it counts as a missing file.
  if (!std::filesystem::exists(file, ec)) return speed;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // With false as the last argument bad JSON gives a discarded value instead of an exception.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return ferroxctl::fail("{}: not a JSON object", file);
  std::pair<const char*, std::chrono::milliseconds*> keys[] = {
      {"provisioningFinishMs", &speed.provisioningFinish},
      {"iamCallDelayMs", &speed.iamCall},
      {"peopleCallDelayMs", &speed.peopleCall},
      {"resourcesCallDelayMs", &speed.resourcesCall},
  };
  for (const auto& [key, value] : json.items()) {
    auto known = std::find_if(std::begin(keys), std::end(keys),
                              [&](const auto& k) { return key == k.first; });
    if (known == std::end(keys)) return ferroxctl::fail("{}: unknown setting \"{}\"", file, key);
    // The parser stores -1 as signed and 1.5 as floating point, so both are refused here, while 0
    // passes.
    if (!value.is_number_unsigned())
      return ferroxctl::fail("{}: \"{}\" must be a whole number of milliseconds", file, key);
    *known->second = std::chrono::milliseconds(value.get<uint64_t>());
  }
  return speed;
}

}  // namespace ferroxsandbox
