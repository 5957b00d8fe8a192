// Decoding and validating distribution lists from one YAML file, and encoding
// them in the file form. Run: build/records_bench (see bench/README.md).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "entity/records.hpp"
#include "support/yaml_json.hpp"
#include "support/yaml_records.hpp"

namespace {

using ferroxctl::entity::DistributionList;

constexpr int kRecords = 100'000;

// The text is built on the first call and then shared. Both callers fetch it before their timed
// loops, so generating it is not measured.
const std::string& listsFile() {
  static const std::string text = [] {
    std::string out;
    // Reserves 42 MB at once, more than the records fill, so the string never regrows and no
    // second buffer adds to the peak memory.
    out.reserve(kRecords * 420);
    // Identifiers stay within 1 to 9999 and so repeat: i = 1 gives 2, i = 9999 gives 1, and i =
    // 10000 gives 2 again.
    for (int i = 1; i <= kRecords; ++i) {
      out += fmt::format(
          "- identifier: {0}\n"
          "  displayName: Liste {0}\n"
          "  primaryEmail: liste-{0}@morna.example\n"
          "  emailAliases:\n"
          "    - alias-{0}@morna.example\n"
          "    - other-{0}@morna.example\n"
          "  orgKey: abc\n"
          "  ownerGroup: vorstand\n"
          "  description: Verteiler {0} des Vereins\n"
          "  memberGroups: [mitglieder, aktive-{0}]\n"
          "  type: groupMembers\n"
          "  kelName: morna-dbl-{0}\n"
          "  visibility: 1\n"
          "  eligibleToSend: 2\n",
          i % 9999 + 1);
    }
    return out;
  }();
  return text;
}

// Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process, so it
// includes the input text and any benchmark that ran earlier, and it never falls.
double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void DecodeAndValidate(benchmark::State& state) {
  const std::string& text = listsFile();
  std::size_t invalid = 0;
  for (auto _ : state) {
    auto lists = ferroxctl::decodeYamlRecords<DistributionList>(text, "lists.yaml");
    if (!lists || lists->size() != kRecords) state.SkipWithError("decoding failed");
    // Validation is part of the timed work. Failures are added up over all iterations and reported
    // once after the loop.
    for (const auto& l : *lists) invalid += !l.validate().has_value();
    benchmark::DoNotOptimize(lists);
  }
  if (invalid) state.SkipWithError("a generated list is invalid");
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * text.size());
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(DecodeAndValidate)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decoding happens before the loop, so the time covers encoding alone.
void EncodeFileForm(benchmark::State& state) {
  auto lists = ferroxctl::decodeYamlRecords<DistributionList>(listsFile(), "lists.yaml");
  for (auto _ : state) {
    // The summed sizes give the optimiser a result it must keep, so the encoding cannot be
    // dropped.
    std::size_t bytes = 0;
    for (const auto& l : *lists) bytes += l.fileFormJson().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(EncodeFileForm)->Unit(benchmark::kMillisecond)->Iterations(3);

// One mapping of N keys: reading it grows linearly with N (it searched its
// entries for every key once).
void ManyKeysInOneMapping(benchmark::State& state) {
  // Every key is distinct, from "key0: 0" upwards, so no entry replaces another.
  const auto keys = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < keys; ++i) text += fmt::format("key{}: {}\n", i, i);
  for (auto _ : state) {
    auto doc = ferroxctl::yamlToJson(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
// The sizes double at each step, so with linear reading the time doubles too and the items per
// second stay level.
BENCHMARK(ManyKeysInOneMapping)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
