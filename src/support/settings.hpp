#pragma once

#include <chrono>
#include <string>

#include "support/error.hpp"
#include "support/kel_root_certificate.hpp"

namespace ferroxctl {

// Every deployment setting of the organisation's build: server addresses,
// directory locations, mail domains and the like. They are compiled in and never
// read from the user's files. Each entry: name, built-in value, what it is.
// Where the real value is the deployment's to supply, the built-in value is a
// placeholder shaped like the real thing.
#define FERROXCTL_SETTINGS(X)                                                                    \
  /* organisation services */                                                                    \
  X(peopleAddress, "people.rud.morna.example:443", "People service, host:port")                  \
  X(resourcesAddress, "resources.rud.morna.example:443", "Resources service, host:port")         \
  X(organisationMailDomain, "morna.example", "the organisation's own mail domain")               \
  X(groupMailDomain, "groups.kel.example",                                                       \
    "the institution's mail domain reserved for groups (address of a KelGroup)")                 \
  X(provisioningAddress, "localhost:9111",                                                       \
    "provisioning service (Ferroxapi), host:port, reached without TLS")                          \
  /* sign-in */                                                                                  \
  X(keycloakDomain, "https://sso.morna.example",                                                 \
    "HTTPS origin of the organisation's Keycloak sign-in server")                                \
  /* self-update */                                                                              \
  X(updateUrlSchemaAddress, "https://tools.morna.example/ferroxctl/url-schema.json",             \
    "the tools server's URL schema document (HTTPS)")                                            \
  X(updateDownloadBaseAddress, "https://tools.maker.example",                                    \
    "HTTPS origin that download paths of builds are appended to (no trailing slash)")            \
  /* trust */                                                                                    \
  X(extraRootCAFile, "",                                                                         \
    "PEM file trusted beside the system store for every TLS peer (empty in the product)")        \
  /* the institution's Active Directory (LDAPS) */                                               \
  X(adHost, "dc01.ad.kel.example",                                                               \
    "domain controller, host name (checked against its certificate)")                            \
  X(adPort, "636", "LDAPS port of the domain controller")                                        \
  X(adDirectoryRoot, "DC=ad,DC=kel,DC=example", "naming context: base of account searches")      \
  X(adServiceAccountContainer, "OU=ServiceAccounts,OU=MORNA,DC=ad,DC=kel,DC=example",            \
    "container of the bind account; bind name is CN=<adUsername>,<this>")                        \
  X(adListsContainer, "OU=Lists,OU=MORNA,DC=ad,DC=kel,DC=example",                               \
    "container of distribution lists and shared-mailbox security groups; custom groups are in "  \
    "OU=Custom below it")                                                                        \
  X(adContactsContainer, "OU=Contacts,OU=MORNA,DC=ad,DC=kel,DC=example",                         \
    "container of the mail contacts (searched with its subtree)")                                \
  X(kelRootCertificate, kKelRootCertificatePlaceholder,                                          \
    "the institution root certificate (PEM), trusted for the directory beside the system store") \
  X(kelRootCertificateFile, "",                                                                  \
    "PEM file that replaces kelRootCertificate when set (the sandbox CA)")                       \
  X(institutionMailSuffixes,                                                                     \
    "@kel.example,@intern.kel.example,@student.kel.example,@kelmail.onmicrosoft.example",        \
    "address endings of the institution itself, comma-separated; never reported as aliases")     \
  /* the institution's IAM web service and the organisation's provisioning service */            \
  X(iamOrigin, "https://iam.kel.example",                                                        \
    "IAM web service origin; paths lie below /iam-ws-legacy/")                                   \
  /* the institution's account directory (guest commands) */                                     \
  X(kelLdapHost, "ldap.kel.example", "account directory, host name")                             \
  X(kelLdapPort, "636", "account directory LDAPS port")                                          \
  X(kelLdapBaseDn, "ou=people,dc=accounts,dc=kel,dc=example", "base DN of the account entries")  \
  X(guestHost, "jdoe", "account name of the person at KEL who hosts MORNA's guest accounts")     \
  /* notification mail */                                                                        \
  X(mailSubmissionHost, "smtp.kel.example",                                                      \
    "the institution's mail submission server, host name (checked against its certificate)")     \
  X(mailSubmissionPort, "587", "mail submission port (STARTTLS)")                                \
  X(itSupportAddress, "it-support@morna.example", "Reply-To of every notification mail")         \
  X(institutionMailDomain, "kel.example",                                                        \
    "the institution's mail domain: an owner's account name at it reaches the owner")            \
  X(mailboxSettleSeconds, "5",                                                                   \
    "seconds the institution's mail system needs after a mailbox is created before its next "    \
    "change (whole seconds; lower only to what the institution guarantees: a change that comes " \
    "too early can fail or be lost)")                                                            \
  X(ferroxPollSeconds, "5",                                                                      \
    "seconds between two polls of a queued provisioning request (whole seconds, at least 1; a "  \
    "shorter pause finishes each change sooner but sends the provisioning service more polls)")  \
  /* the operator's desktop */                                                                   \
  X(openerSettleSeconds, "3",                                                                    \
    "seconds the desktop's opener (xdg-open) is given to fail before a report counts as opened " \
    "(whole seconds; the question waits for it when the opener stays in the foreground)")        \
  /* the organisation's Sympa mailing-list server */                                             \
  X(sympaListDomain, "lists.morna.example",                                                      \
    "mail domain of the organisation's own lists (the member and non-member lists)")             \
  /* the resource import */                                                                      \
  X(importOwnerGroup, "morna-it-infra",                                                          \
    "bare identifier of the operating team's group: owner of the imported mail configurations")

/// The deployment settings. Fields are named as in the table above.
struct Settings {
#define FERROXCTL_SETTING_FIELD(name, value, help) std::string name = value;
  FERROXCTL_SETTINGS(FERROXCTL_SETTING_FIELD)
#undef FERROXCTL_SETTING_FIELD

  /// The organisation's built-in values.
  static Settings builtIn();
  /// The built-in values with those named in a JSON object file replaced, or
  /// every "*.json" file of a directory in name order. Unknown names are an
  /// error, so a misspelt override cannot silently leave a real address in
  /// place. Used only by the sandbox build.
  static Result<Settings> withOverrides(const std::string& path);
};

/// The value of a setting that counts whole seconds (mailboxSettleSeconds,
/// ferroxPollSeconds, openerSettleSeconds). withOverrides refuses any other text for them, so the
/// fallback, 5 s, is only for a value set by hand in a test.
std::chrono::seconds settingSeconds(const std::string& value);

/// The process's settings, fixed at start-up by the entry point.
const Settings& settings();
/// Sets the process's settings; the entry point calls it once, tests may call it.
void setSettings(Settings s);

}  // namespace ferroxctl
