#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class ResourcesClient;

/// One entry of the tags file: a tag key and the bare group identifiers it
/// stands for. Only TagKey and Members are used.
struct TagData {
  std::string Description;
  std::string DisplayName;
  std::string TagKey;
  std::string Owner;
  std::vector<std::string> Members;
};

/// Decodes the tags file: a YAML sequence of TagData mappings, keys matched
/// without regard to case (an exact match preferred), other keys ignored.
Result<std::vector<TagData>> parseTags(const std::string& yamlText);

/// Resolves tag keys to group names from the tags file; also holds a
/// Resources client.
class ResourceManager {
 public:
  ResourceManager(std::unique_ptr<ResourcesClient> client, std::vector<TagData> tags);
  ~ResourceManager();
  /// "groups/" + member for each member of the first entry with this exact
  /// key; fails with "Tag with name <key> was not found.\n" otherwise.
  Result<std::vector<std::string>> ResolveTagsToGroupNames(const std::string& tagKey) const;
  const std::vector<TagData>& tags() const { return tags_; }
  ResourcesClient& client() { return *client_; }

 private:
  std::unique_ptr<ResourcesClient> client_;
  std::vector<TagData> tags_;
};

/// A Resources client over TLS to `address` and the tags of `tagsFile`; a read
/// or decode error is returned unchanged. The entries are not validated. The
/// client logs its calls to `calls`.
Result<std::unique_ptr<ResourceManager>> NewResourceManager(const std::string& address,
                                                            const std::string& tagsFile,
                                                            CallLog& calls = noCallLog());

}  // namespace ferroxctl
