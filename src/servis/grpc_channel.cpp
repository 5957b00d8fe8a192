#include "servis/grpc_channel.hpp"

#include <fmt/format.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/status.h>
#include <openssl/x509.h>

#include "support/files.hpp"
#include "support/settings.hpp"

namespace ferroxctl {
namespace {

const char* codeName(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK:
      return "OK";
    case grpc::StatusCode::CANCELLED:
      return "Canceled";
    case grpc::StatusCode::UNKNOWN:
      return "Unknown";
    case grpc::StatusCode::INVALID_ARGUMENT:
      return "InvalidArgument";
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return "DeadlineExceeded";
    case grpc::StatusCode::NOT_FOUND:
      return "NotFound";
    case grpc::StatusCode::ALREADY_EXISTS:
      return "AlreadyExists";
    case grpc::StatusCode::PERMISSION_DENIED:
      return "PermissionDenied";
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return "ResourceExhausted";
    case grpc::StatusCode::FAILED_PRECONDITION:
      return "FailedPrecondition";
    case grpc::StatusCode::ABORTED:
      return "Aborted";
    case grpc::StatusCode::OUT_OF_RANGE:
      return "OutOfRange";
    case grpc::StatusCode::UNIMPLEMENTED:
      return "Unimplemented";
    case grpc::StatusCode::INTERNAL:
      return "Internal";
    case grpc::StatusCode::UNAVAILABLE:
      return "Unavailable";
    case grpc::StatusCode::DATA_LOSS:
      return "DataLoss";
    case grpc::StatusCode::UNAUTHENTICATED:
      return "Unauthenticated";
    default:
      return nullptr;
  }
}

std::shared_ptr<grpc::Channel> channelTo(const std::string& address,
                                         std::shared_ptr<grpc::ChannelCredentials> credentials) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxAnswerMessage);
  return grpc::CreateCustomChannel(address, credentials, args);
}

Result<void> checkAddress(const std::string& address) {
  if (address.empty()) return fail("no server address given");
  return {};
}

// The system store as one PEM bundle, with the deployment's extra root
// appended. gRPC takes a single bundle, so both have to be read here.
Result<std::string> trustedRoots() {
  std::string roots;
  if (auto system = readFile(X509_get_default_cert_file())) roots = *system;
  const auto& extra = settings().extraRootCAFile;
  if (!extra.empty()) {
    auto pem = readFile(extra);
    if (!pem) return wrap(pem.error(), "reading the trusted root certificate: {}");
    roots += "\n" + *pem;
  }
  if (roots.empty()) return fail("no trusted root certificates found");
  return roots;
}

}  // namespace

bool namesThisMachine(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = address.substr(0, colon);
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

Error callError(const grpc::Status& status, const CallLimits& limits) {
  Error e = statusError(status);
  if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
    e.message += fmt::format(" ({} gave no answer within the limit of {} ms)", limits.peer,
                             limits.deadline.count());
  else if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED &&
           status.error_message().find("larger than max") != std::string::npos)
    e.message += fmt::format(" ({} answered more than the limit of {} bytes)", limits.peer,
                             kMaxAnswerMessage);
  return e;
}

Error statusError(const grpc::Status& status) {
  const char* name = codeName(status.error_code());
  std::string code =
      name ? name : "Code(" + std::to_string(static_cast<int>(status.error_code())) + ")";
  return Error("rpc error: code = " + code + " desc = " + status.error_message());
}

Result<std::shared_ptr<grpc::Channel>> dialTls(const std::string& address) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  auto roots = trustedRoots();
  if (!roots) return std::unexpected(roots.error());
  grpc::SslCredentialsOptions tls;
  tls.pem_root_certs = *roots;
  return channelTo(address, grpc::SslCredentials(tls));
}

Result<std::shared_ptr<grpc::Channel>> dialPlaintext(const std::string& address) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  return channelTo(address, grpc::InsecureChannelCredentials());
}

Result<std::function<std::shared_ptr<grpc::Channel>()>> deferPlaintext(const std::string& address) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  return [address] { return channelTo(address, grpc::InsecureChannelCredentials()); };
}

}  // namespace ferroxctl
