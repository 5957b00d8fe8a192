#include "openapi/iam/client.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "support/text.hpp"

namespace ferroxctl::iam {
namespace {

std::string base64(std::string_view in) {
  std::string out(4 * ((in.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string withTrailingSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

}  // namespace

std::string Headers::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_)
    if (equalsIgnoringCase(n, name)) return v;
  return {};
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

void Headers::Set(std::string name, std::string value) {
  std::erase_if(fields_, [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
  fields_.emplace_back(std::move(name), std::move(value));
}

Result<void> Client::applyRequestEditors(HttpRequest& request) const {
  for (const auto& edit : RequestEditors)
    if (auto r = edit(request); !r) return r;
  return {};
}

Result<std::unique_ptr<Client>> NewClient(std::string server, std::vector<ClientOption> options) {
  auto client = std::make_unique<Client>();
  client->Server = withTrailingSlash(std::move(server));
  for (const auto& option : options)
    if (auto r = option(*client); !r) return std::unexpected(r.error());
  client->Server = withTrailingSlash(std::move(client->Server));
  return client;
}

ClientOption WithBaseURL(std::string baseURL) {
  return [baseURL = std::move(baseURL)](Client& c) -> Result<void> {
    if (!baseURL.starts_with("https://") && !baseURL.starts_with("http://"))
      return fail("IAM base URL {} is not an http or https URL", baseURL);
    c.Server = baseURL;
    return {};
  };
}

ClientOption WithRequestEditorFn(RequestEditorFn fn) {
  return [fn = std::move(fn)](Client& c) -> Result<void> {
    c.RequestEditors.push_back(fn);
    return {};
  };
}

RequestEditorFn acceptJsonWithBasicAuth(std::string username, std::string password) {
  std::string authorization = "Basic " + base64(username + ":" + password);
  return [authorization](HttpRequest& request) -> Result<void> {
    if (!request.headers.Has("Accept")) request.headers.Set("Accept", "application/json");
    request.headers.Set("Authorization", authorization);
    return {};
  };
}

}  // namespace ferroxctl::iam
