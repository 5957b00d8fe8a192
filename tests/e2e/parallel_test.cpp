// --parallel against private institutions: a run with eight changes at a
// time makes what the sequential run makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "testing/private_sandbox.hpp"

namespace {

using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;

// The directory as LDIF entries in name order, without what the institution
// hands out in order of arrival (numbers, times) or generates (passwords).
std::vector<std::string> comparable(const std::string& ldif) {
  static const std::regex arrival(
      "^(whenCreated|whenChanged|gidNumber|uidNumber|userPassword|unicodePwd)::? .*$",
      std::regex::multiline);
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < ldif.size()) {
    size_t end = ldif.find("\n\n", at);
    if (end == std::string::npos) end = ldif.size();
    std::string entry = std::regex_replace(ldif.substr(at, end - at), arrival, "");
    entry.erase(std::unique(entry.begin(), entry.end(),
                            [](char a, char b) { return a == '\n' && b == '\n'; }),
                entry.end());
    if (entry.find_first_not_of('\n') != std::string::npos) entries.push_back(entry);
    at = end + 2;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What the services received, as a set of requests with their bodies.
std::multiset<std::string> received(const PrivateSandbox& sandbox) {
  std::multiset<std::string> all;
  for (const char* service : {"iam", "ferroxapi"})
    for (const auto& r : sandbox.requests(service))
      all.insert(std::string(service) + " " + r.operation + " " + r.path + " " + r.body.dump());
  return all;
}

TEST(ParallelSync, EightChangesAtATimeLeaveWhatOneAtATimeLeaves) {
  struct Run {
    std::vector<std::string> directory;
    std::multiset<std::string> requests;
    std::string out;
  } runs[2];
  const char* parallel[] = {"1", "8"};
  for (int i : {0, 1}) {
    // A generated organisation with forty distribution lists of its own.
    PrivateSandbox sandbox("120:30:40:0:0");
    OperatorWorkspace work(sandbox);
    auto r = work.run({"sync", "dbl", "-f", "data/distribution-lists", "--skipConfirmation",
                       "--outputYaml", "--noBrowser", "--parallel", parallel[i]});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    runs[i] = {comparable(sandbox.dump()), received(sandbox), r.out};
  }
  EXPECT_NE(runs[0].out.find("Got a total of"), std::string::npos) << runs[0].out;
  EXPECT_GT(runs[0].requests.size(), 40u) << "the run changed next to nothing";
  EXPECT_EQ(runs[1].requests, runs[0].requests);
  EXPECT_EQ(runs[1].directory, runs[0].directory);
  // Each change printed whole: every counter line of the parallel run is
  // there once, as in the sequential run.
  auto counters = [](const std::string& out) {
    std::multiset<std::string> lines;
    static const std::regex counter("^\\[ *[0-9]+/ *[0-9]+\\] Action to process: .*$",
                                    std::regex::multiline);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), counter);
         it != std::sregex_iterator(); ++it)
      lines.insert(it->str());
    return lines;
  };
  EXPECT_EQ(counters(runs[1].out), counters(runs[0].out));
  // A pipe is no terminal: its progress is never drawn over in place.
  EXPECT_EQ(runs[1].out.find("\x1b["), std::string::npos) << runs[1].out;
}

}  // namespace
