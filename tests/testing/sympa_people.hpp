/*
 * Answers group and user lookups from two maps that a test fills. Each question is logged before
 * its map is searched, so failed lookups show up in the log as well, in the order they were asked.
 */
#pragma once

// Test helper: People as PersonLookup sees it, with the questions recorded.

#include <map>
#include <string>
#include <vector>

#include "commands/sympa/sympa_lists.hpp"

namespace ferroxctl::sympa {

using Names = std::vector<std::string>;

inline rud::people::User user(const std::string& username, const std::string& email,
                              const std::string& given = "Given",
                              const std::string& family = "Family") {
  rud::people::User u;
  u.set_username(username);
  u.set_email(email);
  u.set_given_name(given);
  u.set_family_name(family);
  return u;
}

// Groups and users as People would answer, and the questions asked.
struct FakePeople {
  std::map<std::string, Names> groups;
  std::map<std::string, rud::people::User> users;
  Names asked;

  // The callbacks keep a pointer to this object, so it must outlive them and stay in place. They
  // search the maps when called, so entries added later are seen.
  PersonLookup lookup() {
    return PersonLookup{[this](const std::string& id, bool subgroups) -> Result<Names> {
                          // Logged as "group staff +sub", for instance; the flag changes only the
                          // log, not the answer.
                          asked.push_back("group " + id + (subgroups ? " +sub" : ""));
                          auto it = groups.find(id);
                          // An unknown id is an error, while an id mapped to an empty list
                          // succeeds with no members.
                          if (it == groups.end()) return fail("no group {}", id);
                          return it->second;
                        },
                        [this](const std::string& name) -> Result<rud::people::User> {
                          asked.push_back("user " + name);
                          auto it = users.find(name);
                          if (it == users.end()) return fail("no user {}", name);
                          return it->second;
                        }};
  }
};

}  // namespace ferroxctl::sympa
