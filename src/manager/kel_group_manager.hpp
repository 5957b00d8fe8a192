#pragma once

#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class DirectoryConnection;
namespace iam {
class Client;
}

/// The organisation's institution groups: listed from the directory, read
/// and changed through the IAM web service.
class KelGroupManager {
 public:
  KelGroupManager(std::unique_ptr<DirectoryConnection> adClient,
                  std::unique_ptr<iam::Client> iamClient);
  ~KelGroupManager();

  /// The groups of the custom-groups container named "morna-…" or "MORNA-…".
  Result<std::vector<entity::AdKelGroup>> List();

  /// Closes the directory connection.
  void TearDown();

 private:
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<iam::Client> iamClient;
};

/// Opens the directory, then the IAM client.
Result<std::unique_ptr<KelGroupManager>> NewKelGroupManager(const std::string& adUsername,
                                                            const std::string& adPassword,
                                                            const std::string& iamUsername,
                                                            const std::string& iamPassword);

}  // namespace ferroxctl
