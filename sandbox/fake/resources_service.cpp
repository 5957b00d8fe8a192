/*
 * Simulates a resource registry's CreateResource call over gRPC. A request passes the delay, the
 * bearer check and the field rules before the lock is taken; it then gets a name, joins the
 * in-memory list, and the whole list is written to the registry file if one is set. The mutex
 * guards the list and the file path, while the rules look at nothing but the request and the
 * prefix.
 */
#include "fake/resources_service.hpp"

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>
#include <grpcpp/server_context.h>
#include <re2/re2.h>

#include <filesystem>
#include <mutex>

#include "rud/resources/resources.grpc.pb.h"
#include "support/files.hpp"

namespace ferroxsandbox {
namespace {

namespace res = ::rud::resources;
using grpc::ServerContext;
using grpc::Status;
using grpc::StatusCode;

// Length in characters (UTF-8 code points); printable means no control
// characters.
bool printable(const std::string& s, std::size_t min, std::size_t max) {
  std::size_t chars = 0;
  for (unsigned char c : s) {
    // Newline and tab lie below 0x20, so text of several lines is refused whatever its length;
    // bytes from 0x80 up pass as parts of longer characters.
    if (c < 0x20 || c == 0x7f) return false;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Äöü" has six bytes but
    // counts as three.
    if ((c & 0xc0) != 0x80) ++chars;
  }
  return chars >= min && chars <= max;
}

// Collects the verdict on one request. Later checks still run after a failure but cannot overwrite
// the first problem, so the order of the calls decides which field is reported. The prefix is held
// by reference and must outlive the object.
struct Rules {
  const std::string& orgPrefix;
  std::string problem;

  void require(bool ok, const std::string& field, std::string_view rule) {
    if (problem.empty() && !ok) problem = field + ": " + std::string(rule);
  }
  void text(const std::string& value, const std::string& field, std::size_t min, std::size_t max) {
    require(printable(value, min, max), field,
            fmt::format("must be {} to {} printable characters", min, max));
  }
  void groupName(const std::string& value, const std::string& field) {
    // For "groups/morna-vs-board" the capture is "morna", and "-vs" and "-board" are the two parts
    // needed. The prefix is captured and compared instead of being built into the pattern, because
    // the static pattern is compiled once and shared by services with different prefixes.
    static const RE2 parts("groups/([a-z]+)-[A-Za-z0-9]{1,10}(-[A-Za-z0-9]{1,10})+");
    std::string prefix;
    require(RE2::FullMatch(value, parts, &prefix) && prefix == orgPrefix, field,
            fmt::format("must be groups/{}- followed by two or more dash-separated parts of 1 to "
                        "10 letters or digits",
                        orgPrefix));
  }
  void orgKey(const std::string& value, const std::string& field) {
    static const RE2 key("[a-z]{3,9}");
    require(RE2::FullMatch(value, key), field, "must be 3 to 9 lower-case letters");
  }
  void identifier(int value, const std::string& field) {
    require(value >= 0 && value <= 999, field, "must be 0 to 999");
  }
  void count(int size, int max, const std::string& field) {
    require(size <= max, field, fmt::format("at most {} entries", max));
  }

  void mailService(const res::MailServiceResource& m, const std::string& at) {
    orgKey(m.org_prefix(), at + ".org_prefix");
    count(m.domains_size(), 5, at + ".domains");
    // An empty list of domains passes, since there is nothing to check.
    for (const auto& d : m.domains())
      require(d.primary_mail_priority() >= 1 && d.primary_mail_priority() <= 9,
              at + ".domains.primary_mail_priority", "must be 1 to 9");
  }

  void details(const res::Resource& r) {
    using R = res::Resource;
    // Pairs each accepted resource type with the details member it must carry; a type absent here
    // is refused.
    static const std::map<res::ResourceType, R::DetailsCase> expected = {
        {res::MAIL_GLOBAL, R::kMailGlobal},
        {res::MAIL_SERVICE, R::kMailService},
        {res::MAIL_DISTRIBUTION_LIST, R::kMailDistributionList},
        {res::MAIL_SHARED_MAILBOX, R::kMailSharedMailbox},
        {res::MAIL_CONTACT, R::kMailContact},
        {res::KEL_IAM_GROUP, R::kKelIamGroup},
        {res::MAIL_SPECIAL_USER_CONFIGURATION, R::kMailSpecialUserConfiguration},
    };
    auto it = expected.find(r.resource_type());
    require(it != expected.end(), "resource.resource_type", "must name a resource type");
    // An unknown type was reported just above, so it counts as passed here; testing for end()
    // first also keeps the iterator from being dereferenced.
    require(it == expected.end() || it->second == r.details_case(), "resource.details",
            "must be set and match resource_type");
    // Beyond this point the details match the type. A problem found earlier in another field also
    // ends the check here, as it could not be replaced anyway.
    if (!problem.empty()) return;
    switch (r.details_case()) {
      case R::kMailGlobal:
        return mailService(r.mail_global(), "resource.mail_global");
      case R::kMailService:
        return mailService(r.mail_service(), "resource.mail_service");
      case R::kMailDistributionList: {
        const auto& d = r.mail_distribution_list();
        identifier(d.identifier(), "resource.mail_distribution_list.identifier");
        orgKey(d.org_prefix(), "resource.mail_distribution_list.org_prefix");
        return count(d.email_aliases_size(), 60, "resource.mail_distribution_list.email_aliases");
      }
      case R::kMailSharedMailbox: {
        const auto& s = r.mail_shared_mailbox();
        identifier(s.identifier(), "resource.mail_shared_mailbox.identifier");
        orgKey(s.org_prefix(), "resource.mail_shared_mailbox.org_prefix");
        return count(s.email_aliases_size(), 60, "resource.mail_shared_mailbox.email_aliases");
      }
      case R::kMailContact: {
        const auto& c = r.mail_contact();
        orgKey(c.org_prefix(), "resource.mail_contact.org_prefix");
        return count(c.email_aliases_size(), 10, "resource.mail_contact.email_aliases");
      }
      case R::kMailSpecialUserConfiguration:
        return count(r.mail_special_user_configuration().email_aliases_size(), 60,
                     "resource.mail_special_user_configuration.email_aliases");
      // Reached for KEL_IAM_GROUP, whose details have no further rules here.
      default:
        return;
    }
  }
};

}  // namespace

std::string resourceRuleViolation(const res::CreateResourceRequest& request,
                                  const std::string& orgPrefix) {
  Rules rules{orgPrefix, {}};
  const auto& r = request.resource();
  rules.text(request.audit_message(), "audit_message", 10, 512);
  rules.text(r.display_name(), "resource.display_name", 3, 100);
  rules.text(r.description(), "resource.description", 8, 500);
  rules.groupName(r.owner_group(), "resource.owner_group");
  // Only principals of type GROUP are held to the group name pattern; the names of other
  // principals are not checked.
  for (const auto& p : r.permissions())
    if (p.principal_type() == res::ResourcePermission::GROUP)
      rules.groupName(p.principal_name(), "resource.permissions.principal_name");
  rules.details(r);
  return rules.problem;
}

class ResourcesService::Impl final : public res::Resources::Service {
 public:
  Impl(TokenVerifier v, std::string prefix) : verify(std::move(v)), orgPrefix(std::move(prefix)) {}

  TokenVerifier verify;
  std::string orgPrefix;
  mutable std::mutex mutex;
  std::vector<res::Resource> created;
  std::string registryFile;
  CallDelay delay;

  // Called with `mutex` held.
  void writeRegistry() const {
    // No file has been set, so the resources stay in memory only.
    if (registryFile.empty()) return;
    std::string text = "[";
    for (const auto& r : created) {
      std::string one;
      (void)google::protobuf::util::MessageToJsonString(r, &one);
      // The text is one character long only before the first entry, which therefore gets no comma.
      // With no entries the result is "[", a newline and "]", still a valid array.
      text += (text.size() > 1 ? ",\n" : "\n") + one;
    }
    (void)ferroxctl::writeFileAtomically(registryFile, text + "\n]\n", 0644);
  }

  Status CreateResource(ServerContext* call, const res::CreateResourceRequest* request,
                        res::Resource* reply) override {
    // Runs before the lock is taken, so a pause does not block created() or other calls.
    delay.apply();
    // The token comes before the field rules, so a caller without a valid one learns nothing about
    // its request's fields.
    if (auto s = checkBearer(*call, verify); !s.ok()) return s;
    if (auto problem = resourceRuleViolation(*request, orgPrefix); !problem.empty())
      return {StatusCode::INVALID_ARGUMENT, problem};
    std::lock_guard lock(mutex);
    *reply = request->resource();
    // Entries are never removed, so the size plus one is a new number, starting at "resources/1".
    // Reading the size and appending must share one lock, or two calls could get the same name. A
    // name sent by the client is overwritten.
    reply->set_name("resources/" + std::to_string(created.size() + 1));
    created.push_back(*reply);
    writeRegistry();
    return Status::OK;
  }
};

ResourcesService::ResourcesService(TokenVerifier verify, GrpcListen listen, std::string orgPrefix)
    : GrpcFakeService(listen, "resourcesAddress"),
      impl_(std::make_unique<Impl>(std::move(verify), std::move(orgPrefix))) {}
// impl_ is destroyed before the base class, so the server has to stop here, while the object
// handling its calls still exists.
ResourcesService::~ResourcesService() { stop(); }

grpc::Service& ResourcesService::implementation() { return *impl_; }

std::vector<res::Resource> ResourcesService::created() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->created;
}

CallDelay& ResourcesService::callDelay() { return impl_->delay; }

void ResourcesService::setRegistryFile(const std::string& file) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::lock_guard lock(impl_->mutex);
  impl_->registryFile = file;
  // Writes at once, so the file exists before the first create and includes resources created
  // before it was set.
  impl_->writeRegistry();
}

}  // namespace ferroxsandbox
