// Writes one of the tool's own files the way the tool does, for the tests that
// kill a writer at each step and then look at what is on disk:
//   ferroxctl-file-writer config DIR KEY VALUE    load DIR/config.yaml, set, write back
//   ferroxctl-file-writer token-cache KEY TOKEN   read the entry under $HOME, store a new one
//   ferroxctl-file-writer password-csv NAME PW    tmp/NAME with one mailbox whose passwords are PW
//   ferroxctl-file-writer report TEXT             a new report in tmp/ (numbered when taken)
//   ferroxctl-file-writer sympa TAG               sympa-output/{a,b}.xml and apply-sympa-config.sh
//                                                 as one staged set, each holding TAG
//   ferroxctl-file-writer created-mailbox USER PW  USER's row with passwords PW added to
//                                                 tmp/created_mailboxes.csv
//   ferroxctl-file-writer forget-mailbox USER     USER's row dropped from
//                                                 tmp/pending_mailbox_passwords.csv
//   ferroxctl-file-writer subscribers TAG sympa-output/subscribers-list/{a,b}@lists.example-
//                                                 subscribers, one set, each with subscriber TAG
//   ferroxctl-file-writer smb-link TAG            tmp/shared_mailbox_for_id.csv of two shared
//                                                 mailboxes with addresses TAG-1@…, TAG-2@…
// All but the first two start as a command does, removing what killed writers left.
#include <cstdio>
#include <string>

#include "client-auth/token_cache.hpp"
#include "commands/frame_hooks.hpp"
#include "commands/mailbox/crud.hpp"
#include "commands/options.hpp"
#include "commands/smb/processing_state.hpp"
#include "commands/smb/processor.hpp"
#include "commands/sympa/membership_sources.hpp"
#include "commands/utils/mailbox_csv.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/staged_files.hpp"

namespace {

int failed(const ferroxctl::Error& e) {
  std::fprintf(stderr, "%s\n", e.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ferroxctl;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "config" && argc == 5) {
    ConfigStore store(argv[2]);
    if (auto loaded = store.load(); !loaded) return failed(loaded.error());
    store.set(argv[3], argv[4]);
    if (auto written = store.writeBack(); !written) return failed(written.error());
    return 0;
  }
  if (mode == "token-cache" && argc == 4) {
    (void)clientauth::readCache(argv[2], std::chrono::system_clock::now());
    clientauth::Response r;
    r.AccessToken = argv[3];
    r.Claims = {{"exp", 4'102'444'800}};
    clientauth::storeCache(argv[2], r);
    return 0;
  }
  const OptionValues options;
  if (mode == "password-csv" && argc == 4) {
    removeLeftovers(options);
    entity::Mailbox m;
    m.Username = "abc-jdoe";
    m.AdPassword = m.LdapPassword = argv[3];
    if (auto w = WriteMailboxDataToCsv(argv[2], {m}); !w) return failed(w.error());
    return 0;
  }
  if (mode == "report" && argc == 3) {
    removeLeftovers(options);
    auto w = writeNewFileAtomically("tmp/2027-01-03T10:00:00+0000-pre-execution-report.html",
                                    argv[2], 0644);
    if (!w) return failed(w.error());
    return 0;
  }
  if (mode == "sympa" && argc == 3) {
    removeLeftovers(options);
    const std::string tag = argv[2];
    StagedFiles files;
    for (const char* path : {"sympa-output/a.xml", "sympa-output/b.xml"})
      if (auto s = files.stage(path, "<family>" + tag + "</family>\n", 0644); !s)
        return failed(s.error());
    if (auto s = files.stage("apply-sympa-config.sh", "#!/bin/sh\n# " + tag + "\n", 0755); !s)
      return failed(s.error());
    if (auto c = files.commit(); !c) return failed(c.error());
    return 0;
  }
  if (mode == "created-mailbox" && argc == 4) {
    removeLeftovers(options);
    entity::Mailbox m;
    m.Username = argv[2];
    m.AdPassword = m.LdapPassword = argv[3];
    if (auto w = mailbox::RecordMailboxPasswords("tmp/created_mailboxes.csv", m); !w)
      return failed(w.error());
    return 0;
  }
  if (mode == "forget-mailbox" && argc == 3) {
    removeLeftovers(options);
    if (auto w = mailbox::ForgetMailboxPasswords("tmp/pending_mailbox_passwords.csv", argv[2]); !w)
      return failed(w.error());
    return 0;
  }
  if (mode == "subscribers" && argc == 3) {
    removeLeftovers(options);
    const std::string tag = argv[2];
    std::vector<sympa::SympaListWithSubscribers> lists;
    for (const char* address : {"a@lists.example", "b@lists.example"})
      lists.push_back({address, {{tag + "@people.example", tag}}});
    StringConsole console;
    StagedFiles files;
    if (auto w = sympa::writeSympaSubscriberMailingListFiles(
            console, options.sympaLocalOutputDir + "/subscribers-list", lists, files);
        !w)
      return failed(w.error());
    if (auto c = files.commit(); !c) return failed(c.error());
    return 0;
  }
  if (mode == "smb-link" && argc == 3) {
    removeLeftovers(options);
    smb::ProcessingStateImpl state;
    for (std::int64_t number : {1, 2}) {
      auto m = std::make_shared<entity::SharedMailbox>();
      m->Identifier = number;
      m->OrgKey = "abc";
      m->Email = std::string(argv[2]) + "-" + std::to_string(number) + "@abc.example";
      state.mailboxes[number] = m;
    }
    smb::CsvFileProcessor link;
    if (auto w = link.Process(state); !w) return failed(w.error());
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s config DIR KEY VALUE | token-cache KEY TOKEN | password-csv NAME PW | "
               "report TEXT | sympa TAG | created-mailbox USER PW | forget-mailbox USER | "
               "subscribers TAG | smb-link TAG\n",
               argv[0]);
  return 2;
}
