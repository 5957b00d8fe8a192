/*
 * Reads a YAML list of tags and answers which groups a tag key stands for. The factory creates the
 * Resources client, reads the file and decodes it, stopping at the first failure, and hands the
 * results to the manager, which owns them from then on. Decoding is all or nothing: one malformed
 * tag fails the whole file. Lookups then work on the tags in memory and do not read the file
 * again.
 */
#include "manager/resource_manager.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>

#include "manager/group_utils.hpp"
#include "servis/rud/resources/client.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace ferroxctl {
namespace {

// The value of `key` in a mapping: the exact key if present, else the first
// key equal to it without regard to case.
YAML::Node field(const YAML::Node& map, std::string_view key) {
  // A loose match does not end the search, because an exact key may still follow: with "tagkey"
  // before "tagKey", a search for "tagKey" returns the second.
  std::optional<YAML::Node> loose;
  for (const auto& entry : map) {
    if (!entry.first.IsScalar()) continue;
    const std::string& name = entry.first.Scalar();
    if (name == key) return entry.second;
    if (!loose && equalsIgnoringCase(name, key)) loose = entry.second;
  }
  // An undefined node tests as false, which is how the callers recognise a missing key.
  return loose.value_or(YAML::Node(YAML::NodeType::Undefined));
}

// A missing or null value becomes an empty string, not an error. Scalars are taken as their text,
// so `tagKey: 42` gives "42". Messages count tags from 1, hence `index + 1`.
Result<std::string> text(const YAML::Node& map, std::string_view key, std::size_t index) {
  auto value = field(map, key);
  if (!value || value.IsNull()) return std::string();
  if (!value.IsScalar()) return fail("tag {}: {} is not a text", index + 1, key);
  return value.Scalar();
}

Result<TagData> decodeTag(const YAML::Node& node, std::size_t index) {
  if (!node.IsMap()) return fail("tag {}: not a mapping", index + 1);
  TagData tag;
  // The pointers refer to fields of the local `tag`, so the loop below fills it in place.
  std::pair<std::string_view, std::string*> texts[] = {{"description", &tag.Description},
                                                       {"displayName", &tag.DisplayName},
                                                       {"tagKey", &tag.TagKey},
                                                       {"owner", &tag.Owner}};
  for (auto [key, target] : texts) {
    auto value = text(node, key, index);
    if (!value) return std::unexpected(value.error());
    *target = std::move(*value);
  }
  auto members = field(node, "members");
  // A missing or null list leaves Members empty; a single text in place of a list is refused.
  if (members && !members.IsNull()) {
    if (!members.IsSequence()) return fail("tag {}: members is not a list", index + 1);
    tag.Members.reserve(members.size());
    for (const auto& m : members) {
      if (!m.IsScalar()) return fail("tag {}: a member is not a text", index + 1);
      tag.Members.push_back(m.Scalar());
    }
  }
  return tag;
}

}  // namespace

// yaml-cpp reports malformed text by throwing; the catch turns that into a failed Result, so
// callers have one kind of error to handle.
Result<std::vector<TagData>> parseTags(const std::string& yamlText) {
  try {
    YAML::Node doc = YAML::Load(yamlText);
    std::vector<TagData> tags;
    // An empty file is valid and holds no tags.
    if (!doc || doc.IsNull()) return tags;
    if (!doc.IsSequence()) return fail("the tags file is not a list of tags");
    for (std::size_t i = 0; i < doc.size(); ++i) {
      auto tag = decodeTag(doc[i], i);
      if (!tag) return std::unexpected(tag.error());
      tags.push_back(std::move(*tag));
    }
    return tags;
  } catch (const YAML::Exception& e) {
    return fail("{}", e.what());
  }
}

ResourceManager::ResourceManager(std::unique_ptr<ResourcesClient> client, std::vector<TagData> tags)
    : client_(std::move(client)), tags_(std::move(tags)) {}
// Defined here because deleting the client needs the complete ResourcesClient type, which the
// header only declares.
ResourceManager::~ResourceManager() = default;

Result<std::vector<std::string>> ResourceManager::ResolveTagsToGroupNames(
    const std::string& tagKey) const {
  auto tag = std::find_if(tags_.begin(), tags_.end(),
                          [&](const TagData& t) { return t.TagKey == tagKey; });
  // An unknown key is an error, whereas a known tag without members gives an empty list.
  if (tag == tags_.end()) return fail("Tag with name {} was not found.\n", tagKey);
  std::vector<std::string> names;
  for (const auto& member : tag->Members) names.push_back(GetGroupNameFromIdentifier(member));
  return names;
}

// The client is created first, so if that fails the file is not read. If a later step fails, the
// unique_ptr frees the client on return.
Result<std::unique_ptr<ResourceManager>> NewResourceManager(const std::string& address,
                                                            const std::string& tagsFile,
                                                            CallLog& calls) {
  auto client = NewResourcesClient(address, false, calls);
  if (!client) return std::unexpected(client.error());
  auto content = readFile(tagsFile);
  if (!content) return std::unexpected(content.error());
  auto tags = parseTags(*content);
  if (!tags) return std::unexpected(tags.error());
  return std::make_unique<ResourceManager>(std::move(*client), std::move(*tags));
}

}  // namespace ferroxctl
