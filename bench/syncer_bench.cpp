// Diff and sort of a large plan: 100,000 desired against 100,000 existing
// distribution lists with 20 members each, 10% of them changed (display name
// and one member). Target: under 0.5 s and 300 MB peak on one core.
//   build/syncer_bench --benchmark_min_time=3
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <unordered_map>

#include "entity/records.hpp"
#include "syncer/differ.hpp"
#include "syncer/pipeline.hpp"

namespace {

using namespace ferroxctl;
using entity::DistributionList;

class MapState : public syncer::ResourceProcessingState {
 public:
  void add(std::shared_ptr<DistributionList> r) {
    ids.push_back(r->TargetSystemId());
    byId.emplace(ids.back(), std::move(r));
  }
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
  Result<std::vector<std::string>> ListTargetSystemIds() override { return ids; }
  std::string Type() override { return "dbl"; }

  std::vector<std::string> ids;
  std::unordered_map<std::string, std::shared_ptr<DistributionList>> byId;
};

// Resident memory now, from /proc (the records of both states).
double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// `grown`: the member list grown name by name from empty, as the dbl
// processor built the desired lists before it sized them (room for 32).
std::shared_ptr<DistributionList> list(int n, bool grown = false) {
  auto d = std::make_shared<DistributionList>();
  d->Identifier = n % 9999 + 1;
  d->KelName = fmt::format("morna-dbl-{}", n);
  d->Email = fmt::format("list{}@morna.example", n);
  d->DisplayName = fmt::format("Distribution list {}", n);
  d->OrgKey = "abc";
  d->OwnerGroup = "board";
  d->Description = "a list of the organisation";
  d->ListType = entity::kListTypeGroupMembers;
  d->EmailAliases = {fmt::format("alias{}@morna.example", n)};
  // Sized once, as the loaders size a list: YAML decoding resizes it to the
  // list's length, the directory reader reserves for the entry's values.
  if (!grown) d->Members.reserve(20);
  for (int m = 0; m < 20; ++m)
    d->Members.push_back(fmt::format("member{:06}", (n * 7 + m) % 100000));
  return d;
}

void BM_DiffAndSort(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool grownDesired = state.range(1) != 0;
  MapState desired, existing;
  for (int n = 0; n < count; ++n) {
    auto want = list(n, grownDesired);
    auto have = list(n);
    if (n % 10 == 0) {
      want->DisplayName += " (renamed)";
      want->Members[3] = "newcomer";
    }
    desired.add(want);
    existing.add(have);
  }
  const double inputMB = residentMB();
  auto differ = syncer::NewDefaultDiffer(
      syncer::NewDiffResourceImpl({"^MailBase.Email$", "^MailBase.EmailAliases$",
                                   "MailBase.DisplayName", "KelFields.KelDescription",
                                   "MailBase.Visibility"}),
      true, {});
  size_t planned = 0;
  for (auto _ : state) {
    auto diff = differ->Diff(existing, desired);
    syncer::sortDiff(*diff);
    planned = diff->size();
    benchmark::DoNotOptimize(diff);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["planned"] = double(planned);
  state.counters["input_MB"] = inputMB;
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}
// Second argument 1: the desired lists' members grown name by name.
BENCHMARK(BM_DiffAndSort)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
