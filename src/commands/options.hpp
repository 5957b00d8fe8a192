#pragma once

#include <string>

namespace ferroxctl {

/// The value of every command-line option. Options of the same name share one
/// value across all commands that declare them, and every value holds its
/// default from program start, even for a command that reads an option it
/// does not declare.
struct OptionValues {
  // root
  bool insecure = false;
  std::string address;           // default: settings().provisioningAddress ("localhost:9111")
  std::string peopleAddress;     // default: settings().peopleAddress
  std::string resourcesAddress;  // default: settings().resourcesAddress
  std::string configDir;
  bool verbose = false;
  bool showVersion = false;  // --version, -V
  // create guest, renew, sync dbl/kelgroup/smb/mailinglist/mailinglist-members/contact
  std::string fileName;
  // renew
  std::string username;
  std::string expirationDate;
  // reset-password, sync mailbox
  bool doNotSendEmails = false;
  // reset-password, sync
  bool doNotBlockOnFerrox = false;
  // sync
  bool doNotUseFerroxApi = false;
  bool dryRun = false;
  bool outputYaml = false;
  bool outputJson = false;
  bool skipConfirmation = false;
  bool allowDeleteAll = false;
  bool actionLevelConfirmation = false;
  bool detailedExitCode = false;
  bool noBrowser = false;
  std::string parallel;  // changes of a phase at once; empty: the key "parallel", else 1
  // sync mailbox, sync smb, sync dbl
  bool outputPasswords = false;
  std::string mailServiceFile = "./data/mail-service.yaml";
  std::string globalMailConfigFile = "./data/mail-general-config.yaml";
  std::string specialMailConfig = "./data/mail-special-snowflakes.yaml";
  // sync mailinglist, sync mailinglist-members
  std::string sympaLocalOutputDir = "sympa-output";
  std::string sympaLocalTemplateDir = "templates/sympa";
  std::string sympaRemoteGeneratedFileDir =
      "/instances/home/listsmorna/morna-generated-mailing-list-data";
  std::string sympaRemoteFamilyConfigDir = "/instances/home/listsmorna/sympa/etc/families";
  std::string mornaMembershipFileDir = "morna_members/";
  std::string tagsConfigFile = "./data/tags.yaml";
  // describe, get contact
  std::string outputFormat = "yaml";
  // snapshot
  std::string snapshotDir;
  // rehearse
  std::string rehearsalSnapshot;  // empty: a fresh snapshot
  bool keepSandbox = false;
  std::string sandboxDir;  // empty: found beside the program
  // get contact
  std::string domain;  // default: settings().organisationMailDomain

  /// Every option at its default (the setting-based ones from settings()).
  static OptionValues defaults();

  bool operator==(const OptionValues&) const = default;
};

}  // namespace ferroxctl
