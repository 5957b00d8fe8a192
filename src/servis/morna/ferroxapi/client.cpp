/*
 * Queues mailbox, list, contact and guest changes at the provisioning service over gRPC and
 * follows a queued request to its end. The call methods come from one macro, so they share the
 * stub, Limits and the call log. NewFerroxapiClient turns down an address of another machine
 * before it prepares a channel, and the channel itself is dialled by the first call. awaitRequest
 * takes the answer of a change call and, if asked, hands it to waitForFerroxApiRequest, which
 * polls through GetRequestMessage.
 */
#include "servis/morna/ferroxapi/client.hpp"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <ostream>

#include "servis/grpc_call.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"

namespace ferroxctl {
namespace {

using Stub = fx::Ferroxapi::StubInterface;

// A record can hold a number the enumeration has no name for, and RequestStatus_Name gives an
// empty string for such a value. The number itself is written then, so 9 becomes "9".
std::string statusText(int status) {
  if (fx::RequestStatus_IsValid(status))
    return fx::RequestStatus_Name(static_cast<fx::RequestStatus>(status));
  return std::to_string(status);
}

std::string mailAddress(const fx::EmailAddressMessage& a) {
  // A message without a domain is logged as the bare prefix, without a dangling "@".
  return a.domain().empty() ? a.prefix() : a.prefix() + "@" + a.domain();
}

// What each call is about, for the call log: names and addresses only.
std::string callObject(const fx::EditMailboxMessage& m) { return m.mailbox_kelid(); }
std::string callObject(const fx::CreateDistributionListMessage& m) { return m.name(); }
std::string callObject(const fx::EditDistributionListMessage& m) {
  return mailAddress(m.primary_email());
}
std::string callObject(const fx::DeleteDistributionListMessage& m) {
  return mailAddress(m.primary_email());
}
std::string callObject(const fx::CreateContactMessage& m) { return mailAddress(m.email()); }
std::string callObject(const fx::EditContactMessage& m) { return mailAddress(m.current_email()); }
std::string callObject(const fx::DeleteContactMessage& m) { return mailAddress(m.email()); }
std::string callObject(const fx::CreateGuestMessage& m) {
  return m.first_name() + " " + m.last_name();
}
std::string callObject(const fx::EditGuestMessage& m) { return m.kelid(); }
std::string callObject(const fx::RequestInformationIdMessage& m) {
  return "request " + std::to_string(m.id());
}

}  // namespace

FerroxapiClient::FerroxapiClient(std::shared_ptr<grpc::ChannelInterface> channel)
    : stub_(fx::Ferroxapi::NewStub(std::move(channel))) {}
FerroxapiClient::FerroxapiClient(std::unique_ptr<fx::Ferroxapi::StubInterface> stub)
    : stub_(std::move(stub)) {}
// `dial` must hold a callable: stub() invokes it without a check, and an empty std::function
// throws.
FerroxapiClient::FerroxapiClient(std::function<std::shared_ptr<grpc::ChannelInterface>()> dial)
    : dial_(std::move(dial)) {}

// The first caller makes the stub while callers on other threads wait in call_once. After that
// stub_ no longer changes, so it can be used without a lock. A client built over a channel or stub
// skips the dial. If dial_ throws, the flag stays unset and the next call tries again.
fx::Ferroxapi::StubInterface& FerroxapiClient::stub() {
  std::call_once(dialled_, [this] {
    if (!stub_) stub_ = fx::Ferroxapi::NewStub(dial_());
  });
  return *stub_;
}

// `Name` picks the stub method and, as #Name, the method name in the log, so the two cannot drift
// apart. A new call also needs a callObject overload for its message type, or the expansion does
// not compile.
#define FERROX_CALL(Name, Message)                                                   \
  FerroxapiClient::Answer FerroxapiClient::Name(grpc::ClientContext& ctx,            \
                                                const fx::Message& request) {        \
    return unaryCall(stub(), &Stub::Name, ctx, request, Limits,                      \
                     CallTimer(*Calls, "provisioning", #Name, callObject(request))); \
  }
FERROX_CALL(EditMailbox, EditMailboxMessage)
FERROX_CALL(CreateDistributionList, CreateDistributionListMessage)
FERROX_CALL(EditDistributionList, EditDistributionListMessage)
FERROX_CALL(DeleteDistributionList, DeleteDistributionListMessage)
FERROX_CALL(CreateContact, CreateContactMessage)
FERROX_CALL(EditContact, EditContactMessage)
FERROX_CALL(DeleteContact, DeleteContactMessage)
FERROX_CALL(CreateGuest, CreateGuestMessage)
FERROX_CALL(EditGuest, EditGuestMessage)
FERROX_CALL(GetRequestMessage, RequestInformationIdMessage)
#undef FERROX_CALL

Result<std::unique_ptr<FerroxapiClient>> NewFerroxapiClient(const std::string& address,
                                                            CallLog& calls) {
  // The service speaks no TLS, and its requests carry the new passwords.
  if (!address.empty() && !namesThisMachine(address))
    return fail(
        "the provisioning service is reached without TLS and its requests carry passwords: only "
        "an address of this machine (localhost, 127.0.0.1 or [::1]) is accepted, not {}",
        address);
  // An empty address passes the check above and is turned down here, as the error of
  // deferPlaintext.
  auto dial = deferPlaintext(address);
  if (!dial) return std::unexpected(dial.error());
  auto client = std::make_unique<FerroxapiClient>(
      std::function<std::shared_ptr<grpc::ChannelInterface>()>(std::move(*dial)));
  // Only the pointer is kept, so `calls` must outlive the client.
  client->Calls = &calls;
  return client;
}

fx::EmailAddressMessage getMailAddressMessage(std::string_view email) {
  fx::EmailAddressMessage message;
  auto at = email.find('@');
  message.set_prefix(std::string(email.substr(0, at)));
  if (at != std::string_view::npos) {
    auto rest = email.substr(at + 1);
    message.set_domain(std::string(rest.substr(0, rest.find('@'))));
  }
  return message;
}

std::vector<fx::EmailAddressMessage> getMailAddressMessages(
    const std::vector<std::string>& emails) {
  std::vector<fx::EmailAddressMessage> messages;
  messages.reserve(emails.size());
  for (const auto& email : emails) messages.push_back(getMailAddressMessage(email));
  return messages;
}

// The setting is read anew on each call, so a changed value reaches the next FerroxWait built
// without a pause of its own.
std::chrono::nanoseconds ferroxPollPause() { return settingSeconds(settings().ferroxPollSeconds); }

Result<void> waitForFerroxApiRequest(FerroxapiClient& client,
                                     const fx::RequestInformationMessage& response,
                                     const FerroxWait& how) {
  fx::RequestInformationMessage current = response;
  const auto start = how.clock.steadyNow();
  while (current.status() != fx::FINISHED) {
    // The limit is tested before each pause, not during it, so a wait can overrun it by up to one
    // pause and one poll. With a patience of 60 s and pauses of 5 s, the twelfth poll comes at 60
    // s and the next test ends the wait.
    if (how.clock.steadyNow() - start >= how.patience)
      return fail(
          "the provisioning service has not finished request {} within its limit of {} s (status "
          "{}); it may still be carried out: a later run finds what was done",
          current.id(), std::chrono::duration_cast<std::chrono::seconds>(how.patience).count(),
          statusText(current.status()));
    // Flushed so that the status is visible during the pause that follows.
    how.console.out() << "Waiting\n" << statusText(current.status()) << "\n" << std::flush;
    how.clock.sleep(how.pause);
    fx::RequestInformationIdMessage id;
    id.set_id(current.id());
    // A gRPC ClientContext serves a single call, so each poll needs a fresh one.
    grpc::ClientContext ctx;
    auto answer = client.GetRequestMessage(ctx, id);
    if (!answer) {
      how.console.out() << answer.error().message << "\n";
      return std::unexpected(answer.error());
    }
    current = std::move(*answer);
    // The loop condition only knows FINISHED; without this test a failed request would be polled
    // until the patience runs out.
    if (current.status() == fx::ERROR) return std::unexpected(Error(how.failureText));
  }
  return {};
}

Result<void> awaitRequest(FerroxapiClient& client, const FerroxapiClient::Answer& sent, bool wait,
                          const FerroxWait& how) {
  // Tested before `wait`, so a failed call is reported even when nobody waits, and `*sent` below
  // is only reached with a value.
  if (!sent) return std::unexpected(sent.error());
  if (!wait) return {};
  return waitForFerroxApiRequest(client, *sent, how);
}

}  // namespace ferroxctl
