/*
 * Simulates the provisioning service: it checks a request, queues it and answers later status
 * polls from that queue. The generated queueing methods share one template, which counts and logs
 * the call, validates it, and chooses how the request will progress: held, by a clock, or by a
 * script. Polls advance a request along that path, and a single function makes the status changes
 * and runs the executor when a request is about to finish. The public setters and getters reach
 * the same state in Impl, guarded by one mutex.
 */
#include "fake/ferroxapi_service.hpp"

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/time_util.h>
#include <grpcpp/server_context.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "morna/ferroxapi/ferroxapi.grpc.pb.h"
#include "support/files.hpp"

namespace ferroxsandbox {
namespace {

namespace fx = ::morna::ferroxapi;
using grpc::ServerContext;
using grpc::Status;
using grpc::StatusCode;

google::protobuf::Timestamp now() { return google::protobuf::util::TimeUtil::GetCurrentTime(); }

// Checks of the identifying fields; the service refuses what it could not
// carry out rather than queueing it.
struct Check {
  // Keeps the first problem found: later checks in a chain leave it alone. Empty means the request
  // is acceptable.
  std::string problem;
  Check& address(const char* field, const fx::EmailAddressMessage& a, bool required = true) {
    bool empty = a.prefix().empty() && a.domain().empty();
    // An optional address may be missing altogether but not by half: with required = false, an
    // empty prefix and domain pass, while a prefix without a domain is refused.
    if (problem.empty() && !(empty && !required) && (a.prefix().empty() || a.domain().empty()))
      problem = std::string(field) + ": an address needs a prefix and a domain";
    return *this;
  }
  template <typename List>
  Check& addresses(const char* field, const List& list) {
    // An empty list passes, but an entry in it must be complete.
    for (const auto& a : list) address(field, a);
    return *this;
  }
  Check& text(const char* field, const std::string& value) {
    if (problem.empty() && value.empty()) problem = std::string(field) + " is required";
    return *this;
  }
  // Without a config the getters return default messages, so the address is empty and the lists
  // have no entries, and the check passes.
  Check& config(const fx::MailboxConfigMessage& c) {
    return address("config.new_primary_email", c.new_primary_email(), false)
        .addresses("config.aliases_to_add", c.aliases_to_add())
        .addresses("config.aliases_to_remove", c.aliases_to_remove());
  }
};

// The chain returns a reference to a temporary Check. It is moved into the result before the
// temporary ends with the statement. The overloads below work alike, and enqueue picks one by
// message type.
Check check(const fx::EditMailboxMessage& m) {
  return std::move(Check{}.text("mailbox_kelid", m.mailbox_kelid()).config(m.config()));
}
Check check(const fx::CreateDistributionListMessage& m) {
  return std::move(Check{}
                       .address("primary_email", m.primary_email())
                       .text("name", m.name())
                       .addresses("aliases_to_add", m.aliases_to_add()));
}
Check check(const fx::EditDistributionListMessage& m) {
  return std::move(Check{}
                       .address("primary_email", m.primary_email())
                       .address("new_primary_email", m.new_primary_email(), false)
                       .addresses("aliases_to_add", m.aliases_to_add())
                       .addresses("aliases_to_remove", m.aliases_to_remove()));
}
Check check(const fx::DeleteDistributionListMessage& m) {
  return std::move(Check{}.address("primary_email", m.primary_email()));
}
Check check(const fx::CreateContactMessage& m) {
  return std::move(
      Check{}.address("email", m.email()).addresses("internal_aliases", m.internal_aliases()));
}
Check check(const fx::EditContactMessage& m) {
  return std::move(Check{}
                       .address("current_email", m.current_email())
                       .address("new_email", m.new_email(), false)
                       .addresses("internal_aliases_to_add", m.internal_aliases_to_add())
                       .addresses("internal_aliases_to_remove", m.internal_aliases_to_remove()));
}
Check check(const fx::DeleteContactMessage& m) {
  return std::move(Check{}.address("email", m.email()));
}
Check check(const fx::CreateGuestMessage& m) {
  return std::move(Check{}
                       .text("first_name", m.first_name())
                       .text("last_name", m.last_name())
                       .address("email", m.email())
                       .config(m.config()));
}
// Here the kelid identifies the guest, so the address is optional, unlike in CreateGuestMessage.
Check check(const fx::EditGuestMessage& m) {
  return std::move(
      Check{}.text("kelid", m.kelid()).address("email", m.email(), false).config(m.config()));
}

// The request as it is kept and answered: passwords blanked.
template <typename Message>
Message redacted(const Message& m) {
  Message copy = m;
  // Decided at compile time: message types without this password field are copied unchanged, so
  // one template serves all of them.
  if constexpr (requires { copy.clear_active_directory_password(); }) {
    copy.clear_ldap_password();
    copy.clear_active_directory_password();
  }
  return copy;
}

}  // namespace

// The gRPC side of the service. Handlers run on several threads, so the fields are read and
// changed under mutex.
class FerroxapiService::Impl final : public fx::Ferroxapi::Service {
 public:
  // Statuses a new request goes through: the first is in the answer to the queueing call, each
  // later one appears at a poll.
  Script script{fx::FINISHED};
  // Set by setScript and not cleared again; from then on the script takes precedence over delay
  // for new requests.
  bool scripted = false;
  bool held = false;
  CallHook callHook;
  std::chrono::milliseconds delay{0};
  // Replaceable, so a test can move time forward without waiting.
  std::function<std::chrono::steady_clock::time_point()> steadyNow = std::chrono::steady_clock::now;
  Executor executor;
  std::map<std::string, int> calls;
  std::string callCountFile;
  std::unique_ptr<RequestLog> log = std::make_unique<RequestLog>();
  mutable std::mutex mutex;
  std::vector<QueuedRequest> requests;

// The method name becomes both the override and, through #Name, the key for the hook, the counts
// and the log.
#define FERROX_QUEUE(Name, Message, Type)                      \
  Status Name(ServerContext* call, const fx::Message* request, \
              fx::RequestInformationMessage* reply) override { \
    return enqueue(*call, #Name, *request, fx::Type, *reply);  \
  }
  FERROX_QUEUE(EditMailbox, EditMailboxMessage, EDIT_MAILBOX)
  FERROX_QUEUE(CreateDistributionList, CreateDistributionListMessage, CREATE_LIST)
  FERROX_QUEUE(EditDistributionList, EditDistributionListMessage, EDIT_LIST)
  FERROX_QUEUE(DeleteDistributionList, DeleteDistributionListMessage, DELETE_LIST)
  FERROX_QUEUE(CreateContact, CreateContactMessage, CREATE_CONTACT)
  FERROX_QUEUE(EditContact, EditContactMessage, EDIT_CONTACT)
  FERROX_QUEUE(DeleteContact, DeleteContactMessage, DELETE_CONTACT)
  FERROX_QUEUE(CreateGuest, CreateGuestMessage, CREATE_GUEST)
  FERROX_QUEUE(EditGuest, EditGuestMessage, EDIT_GUEST)
#undef FERROX_QUEUE

  Status GetRequestMessage(ServerContext*, const fx::RequestInformationIdMessage* request,
                           fx::RequestInformationMessage* reply) override {
    // The hook comes before the lock and the count, so a dropped call leaves no trace in the
    // counts or the log.
    if (dropped("GetRequestMessage")) return {StatusCode::UNAVAILABLE, "dropped by the test"};
    std::lock_guard lock(mutex);
    count("GetRequestMessage");
    record("GetRequestMessage", *request);
    for (auto& queued : requests) {
      if (queued.info.id() != request->id()) continue;
      ++queued.polls;
      // Holding comes first and uses up no script step, so a released request continues where it
      // was. Then the clock decides, and last the script.
      if (held) {
        moveTo(queued, fx::PROCESSING);
      } else if (queued.readyAt) {
        bool ready = steadyNow() >= *queued.readyAt;
        moveTo(queued, ready ? fx::FINISHED : fx::PROCESSING);
      } else if (!queued.next.empty()) {
        // One step per poll. When the steps run out, further polls repeat the last status.
        auto status = queued.next.front();
        queued.next.erase(queued.next.begin());
        moveTo(queued, status);
      }
      *reply = queued.info;
      return Status::OK;
    }
    return {StatusCode::NOT_FOUND, "no request with id " + std::to_string(request->id())};
  }

 private:
  // The hook is copied and then called without the mutex, so it may itself call the setters and
  // getters of the service.
  bool dropped(const std::string& method) {
    CallHook hook;
    {
      std::lock_guard lock(mutex);
      hook = callHook;
    }
    return hook && hook(method);
  }

  // Expects the mutex to be held. The file is rewritten with the totals at each call, and a failed
  // write does not affect the call.
  void count(const std::string& method) {
    ++calls[method];
    if (callCountFile.empty()) return;
    (void)ferroxctl::writeFileAtomically(callCountFile, nlohmann::json(calls).dump() + "\n", 0644);
  }

  void record(const std::string& method, const google::protobuf::Message& request) {
    std::string text;
    google::protobuf::util::JsonPrintOptions options;
    // Keeps field names as in the .proto file instead of camel case; the next option also prints
    // fields that have their default value, so the log shows them.
    options.preserve_proto_field_names = true;
    options.always_print_primitive_fields = true;
    (void)google::protobuf::util::MessageToJsonString(request, &text, options);
    log->record({method, "POST",
                 "/" + std::string(fx::Ferroxapi::service_full_name()) + "/" + method,
                 nlohmann::json::parse(text, nullptr, false)});
  }

  template <typename Message>
  Status enqueue(ServerContext& call, const char* method, const Message& request,
                 fx::RequestType type, fx::RequestInformationMessage& reply) {
    if (dropped(method)) return {StatusCode::UNAVAILABLE, "dropped by the test"};
    std::lock_guard lock(mutex);
    count(method);
    record(method, request);
    // Checked after counting and logging, so refused requests appear in both but get no id.
    if (auto c = check(request); !c.problem.empty())
      return {StatusCode::INVALID_ARGUMENT, c.problem};
    QueuedRequest queued;
    // Requests are not removed from the queue, so size plus one is unique: the first gets 1, the
    // second 2.
    queued.info.set_id(static_cast<int32_t>(requests.size()) + 1);
    // The full request, passwords included, is kept for the executor; info, which goes back to
    // callers, gets the redacted copy.
    queued.sent.PackFrom(request);
    queued.info.mutable_request()->PackFrom(redacted(request));
    queued.info.set_request_queued_by(call.peer());
    *queued.info.mutable_schedule_time() = now();
    queued.info.set_type(type);
    if (held) {
      // Once the hold is lifted, the next poll finishes the request.
      queued.next = {fx::FINISHED};
      moveTo(queued, fx::ENQUEUED);
    } else if (delay.count() > 0 && !scripted) {
      // The finishing time is fixed now, so a later setDelay does not move it.
      queued.readyAt = steadyNow() + delay;
      moveTo(queued, fx::ENQUEUED);
    } else {
      // An empty script counts as FINISHED, so front() and begin() + 1 are valid. With ENQUEUED,
      // PROCESSING, FINISHED the caller is told ENQUEUED now, and the next two polls give the
      // other two.
      Script steps = script.empty() ? Script{fx::FINISHED} : script;
      queued.next.assign(steps.begin() + 1, steps.end());
      moveTo(queued, steps.front());
    }
    // Copied before the move below empties queued.
    reply = queued.info;
    requests.push_back(std::move(queued));
    return Status::OK;
  }

  // Changes the status of a request; the callers hold the mutex. FINISHED and ERROR are final, so
  // the executor runs at most once per request.
  void moveTo(QueuedRequest& queued, fx::RequestStatus status) {
    auto& info = queued.info;
    if (info.status() == fx::FINISHED || info.status() == fx::ERROR) return;  // settled
    if (status == fx::FINISHED && executor) {
      // The executor gets a copy with the unredacted request put back, so the passwords stay out
      // of info.
      auto asSent = info;
      *asSent.mutable_request() = queued.sent;
      // Runs under the mutex, which is not recursive: an executor that calls a setter or getter of
      // this service would block. A returned text turns the finish into an ERROR with that
      // comment.
      if (auto problem = executor(asSent)) {
        status = fx::ERROR;
        info.set_comment(*problem);
      }
    }
    info.set_status(status);
    if (status == fx::FINISHED || status == fx::ERROR) {
      *info.mutable_end_time() = now();
      // The outcome may be an ERROR in place of a scripted FINISHED, so any remaining steps are
      // dropped.
      queued.next.clear();
    }
  }
};

FerroxapiService::FerroxapiService(GrpcListen listen)
    : GrpcFakeService(listen, "provisioningAddress"), impl_(std::make_unique<Impl>()) {}
// The server must stop before impl_ is destroyed, because running handlers use it. The base class
// destructor would come too late, as members go first.
FerroxapiService::~FerroxapiService() { stop(); }

grpc::Service& FerroxapiService::implementation() { return *impl_; }

// Affects requests queued from now on; those already queued keep the steps they were given.
void FerroxapiService::setScript(Script script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
  impl_->scripted = true;
}

void FerroxapiService::setCallHook(CallHook hook) {
  std::lock_guard lock(impl_->mutex);
  impl_->callHook = std::move(hook);
}

// Also affects requests already queued: unsettled ones report PROCESSING at each poll until the
// hold ends.
void FerroxapiService::setHeld(bool held) {
  std::lock_guard lock(impl_->mutex);
  impl_->held = held;
}

void FerroxapiService::setDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->delay = delay;
}

// Deadlines already set came from the previous clock and are compared with the new one, so set the
// clock before queueing delayed requests.
void FerroxapiService::setClock(std::function<std::chrono::steady_clock::time_point()> now) {
  std::lock_guard lock(impl_->mutex);
  impl_->steadyNow = std::move(now);
}

std::map<std::string, int> FerroxapiService::callCounts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

// Writes nothing yet; the file appears with the next counted call and includes the earlier counts.
void FerroxapiService::setCallCountFile(std::string path) {
  std::lock_guard lock(impl_->mutex);
  impl_->callCountFile = std::move(path);
}

void FerroxapiService::setExecutor(Executor executor) {
  std::lock_guard lock(impl_->mutex);
  impl_->executor = std::move(executor);
}

void FerroxapiService::setRequestLogFile(std::string path) {
  std::lock_guard lock(impl_->mutex);
  // Replaces the log, so requests() no longer returns what was logged before.
  impl_->log = std::make_unique<RequestLog>(std::move(path));
}

std::vector<LoggedRequest> FerroxapiService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log->entries();
}

// Returns a copy taken under the lock, so later polls do not change it. Its sent fields hold the
// requests unredacted.
std::vector<QueuedRequest> FerroxapiService::queue() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace ferroxsandbox
