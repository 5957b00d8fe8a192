#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake/call_delay.hpp"
#include "fake/grpc_server.hpp"
#include "fake/service.hpp"
#include "rud/people/people.pb.h"

namespace ferroxsandbox {

/// What the People service knows: groups (name "groups/<id>") and users.
struct PeopleDirectory {
  std::vector<rud::people::Group> groups;
  std::vector<rud::people::User> users;
};

/// Reads a People seed file (sandbox/seed/people.yaml): `groups` with id,
/// parent, type (KS, OU, OIOE, FIOE, TAG), displayName, titleDe, description,
/// email, members; `users` with name, username, email, givenName, familyName.
ferroxctl::Result<PeopleDirectory> loadPeopleSeed(const std::string& file);

/// The organisation's People service over TLS. Every call needs a bearer
/// token that `verify` accepts (else UNAUTHENTICATED). ListGroups and
/// ListUsers answer everything in one page unless a page size is asked for;
/// view BASIC leaves out group members.
class PeopleService : public GrpcFakeService {
 public:
  PeopleService(PeopleDirectory directory, TokenVerifier verify, GrpcListen listen = {});
  ~PeopleService() override;

  std::string name() const override { return "people"; }  // setting peopleAddress

  /// Calls answered so far, by method name ("GetGroup", ...), refused ones too.
  std::map<std::string, int> calls() const;

  /// Keeps `file` (JSON: method name → calls) up to date after every call,
  /// so tests outside the process can check how often the tool asked.
  void setCallsFile(const std::string& file);

  /// Pages of at most `n` entries also for listings that ask for no page
  /// size, as a real service may answer (0: everything in one page).
  void setDefaultPageSize(int n);

  /// The pause before every answer (none by default).
  CallDelay& callDelay();

  /// `method` ("BatchGetGroup", ...) answers UNIMPLEMENTED from now on, as
  /// a service that does not offer it.
  void refuse(const std::string& method);

  /// Users (by resource name) that GetUser answers but listings leave out,
  /// as a service may for accounts it does not list.
  void hideFromListings(std::set<std::string> userNames);

  class Impl;

 private:
  grpc::Service& implementation() override;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferroxsandbox
