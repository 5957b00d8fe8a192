/*
 * Opens gRPC channels, with or without TLS, and turns failed calls into error text. Both kinds
 * refuse an empty address first and end in channelTo, so one cap on answer size holds for them
 * alike. A TLS dial also loads the trusted roots and hands them by reference to a ServerCheck,
 * which gRPC runs in each later handshake, so a bad trust store fails the dial while a refused
 * server fails a call.
 */
#include "servis/grpc_channel.hpp"

#include <absl/synchronization/mutex.h>
#include <fmt/format.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>
#include <grpcpp/support/status.h>

#include "servis/server_trust.hpp"
#include "support/settings.hpp"

namespace ferroxctl {
namespace {

// Returns nullptr for a number outside the list, and statusError then prints the number itself: 42
// becomes "Code(42)".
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
  // The cap is 4 * 1024 * 1024 = 4194304 bytes a message. callError prints the same constant, so
  // another value here would make its text wrong.
  args.SetMaxReceiveMessageSize(kMaxAnswerMessage);
  return grpc::CreateCustomChannel(address, credentials, args);
}

Result<void> checkAddress(const std::string& address) {
  if (address.empty()) return fail("no server address given");
  return {};
}

// gRPC needs a root certificate to build a TLS handshake, and without one it
// parses the platform's whole bundle. Every channel is given this one
// instead. It is never consulted, as gRPC's own server check is off (the
// server is checked by ServerCheck below), and could vouch for nothing: it is
// no CA, and its key was thrown away.
constexpr const char* kHandshakePlaceholder = R"(-----BEGIN CERTIFICATE-----
MIIB1zCCAXygAwIBAgIUdX65aDAh08IOWNsDNtcoCZbF/7YwCgYIKoZIzj0EAwIw
OTE3MDUGA1UEAwwuZmVycm94Y3RsIGhhbmRzaGFrZSBwbGFjZWhvbGRlciwgbmV2
ZXIgdHJ1c3RlZDAgFw0yNzAxMDMxNDEyNDFaGA8yMTI2MTIxMDE0MTI0MVowOTE3
MDUGA1UEAwwuZmVycm94Y3RsIGhhbmRzaGFrZSBwbGFjZWhvbGRlciwgbmV2ZXIg
dHJ1c3RlZDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMCDCJTyeKy0ZoTDBtgj
ZQ3jtfo+QK6DvbDaRT8T7QIyx1XhvWdue+T/6PDAQ0FaiAKcZKfxFnDYBFYC3Eu0
aUCjYDBeMB0GA1UdDgQWBBQIITEDVgTSuSkt24LfFcuBaC/BQjAfBgNVHSMEGDAW
gBQIITEDVgTSuSkt24LfFcuBaC/BQjAMBgNVHRMBAf8EAjAAMA4GA1UdDwEB/wQE
AwIHgDAKBggqhkjOPQQDAgNJADBGAiEAip3V5ws+wrCIfYXtnVE3TKDqUylfY5As
Fysb7QsEDwcCIQCn2A4+JpEfOJ0tw3FSgIJdf2YGQLKXeARRFTOe2dzjwQ==
-----END CERTIFICATE-----
)";

std::string_view view(grpc::string_ref ref) { return {ref.data(), ref.size()}; }

// The server check of every TLS channel, run by gRPC after each handshake:
// the presented chain against the process's trusted roots, and the channel's
// host name (gRPC's target without its port) against the certificate.
class ServerCheck final : public grpc::experimental::ExternalCertificateVerifier {
 public:
  // Keeps only a reference, so the ServerTrust must outlive every channel that holds this check.
  explicit ServerCheck(ServerTrust& trust) : trust_(trust) {}
  bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request,
              std::function<void(grpc::Status)>, grpc::Status* status) override {
    // A refusal's message ends up in the failed call's error text, but the code the caller sees is
    // Unavailable, not the one set here.
    auto checked = checkServer(trust_, view(request->peer_cert()),
                               view(request->peer_cert_full_chain()), view(request->target_name()));
    *status = checked ? grpc::Status::OK
                      : grpc::Status(grpc::StatusCode::UNAUTHENTICATED, checked.error().message);
    // True tells gRPC that the result is already in `status`. The callback is meant for checks
    // that finish later, so it goes unused and Cancel has nothing to stop.
    return true;  // decided at once
  }
  void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest*) override {}

 private:
  ServerTrust& trust_;
};

}  // namespace

bool namesThisMachine(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = address.substr(0, colon);
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

Error callError(const grpc::Status& status, const CallLimits& limits) {
  Error e = statusError(status);
  // A server may send ResourceExhausted for reasons of its own, such as a quota, so the message
  // text has to tell an oversized answer apart. With the default limits a timeout adds " (the
  // service gave no answer within the limit of 120000 ms)".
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
  return dialTls(address, TrustLocations::platform(settings().extraRootCAFile));
}

Result<std::shared_ptr<grpc::Channel>> dialTls(const std::string& address,
                                               const TrustLocations& trust) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  auto roots = serverTrust(trust);
  if (!roots) return std::unexpected(roots.error());
  grpc::experimental::TlsChannelCredentialsOptions tls;
  tls.set_certificate_provider(
      std::make_shared<grpc::experimental::StaticDataCertificateProvider>(kHandshakePlaceholder));
  // Makes the credentials take their root from the provider set above. Without it gRPC would
  // ignore the placeholder and load its default roots.
  tls.watch_root_certs();
  // gRPC's own chain check would refuse servers that don't chain to the placeholder. With it off,
  // the decision rests on the verifier set next, which also takes the place of gRPC's default host
  // name check, so the two settings belong together.
  tls.set_verify_server_certs(false);
  tls.set_certificate_verifier(
      grpc::experimental::ExternalCertificateVerifier::Create<ServerCheck>(**roots));
  return channelTo(address, grpc::experimental::TlsCredentials(tls));
}

Result<std::shared_ptr<grpc::Channel>> dialPlaintext(const std::string& address) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  return channelTo(address, grpc::InsecureChannelCredentials());
}

Result<std::function<std::shared_ptr<grpc::Channel>()>> deferPlaintext(const std::string& address) {
  if (auto ok = checkAddress(address); !ok) return std::unexpected(ok.error());
  // The address is captured by copy, so the function may outlive the caller's string. Each call of
  // it makes another channel; a caller that wants just one must keep the first result.
  return [address] { return channelTo(address, grpc::InsecureChannelCredentials()); };
}

void stopMutexDeadlockDetection() {
  // kIgnore ends the tracking of lock order itself, while kReport would keep it and log the
  // cycles.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
}

}  // namespace ferroxctl
