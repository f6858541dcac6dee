// The service file: where the chat service lives and which CA vouches for it.
//
// An INI file in UTF-8 with one section [service] and the keys PrimaryWebHost, SecondaryWebHost,
// LoginHost, QrCodeHost, PrimaryPushHost, SecondaryPushHost and CaFile. Every key is optional; a
// key left out keeps its default (the names the service's own web client uses, and the system's
// certificate store). A host is a DNS name with an optional ":port" ("wx.localhost:8443").
// A relative CaFile is taken relative to the folder of the service file; it must be a readable
// file holding a PEM certificate, or the file is refused.
//
// Pure functions, callable from any thread; no locks. LoadServiceConfig never throws: on failure
// it returns false and fills the error text (ASCII, naming the file and the line) for the operator.
#ifndef QUNBOT_WEBWX_SERVICE_CONFIG_H_
#define QUNBOT_WEBWX_SERVICE_CONFIG_H_

#include <string>

namespace qunbot {

struct ServiceConfig {
  std::string PrimaryWebHost;
  std::string SecondaryWebHost;
  std::string LoginHost;
  std::string QrCodeHost;
  std::string PrimaryPushHost;
  std::string SecondaryPushHost;
  std::string CaFile;  // empty: the system's certificate store
};

// The service's real host names and no CA file of our own.
ServiceConfig DefaultServiceConfig();

// True when `host` is a DNS name (letters, digits, "-", ".") with an optional ":port" (1..65535).
bool IsValidServiceHost(const std::string& host);

// Reads the file at `path` (UTF-8) over the defaults into `*config`. On failure `*config` is left
// unchanged, `*error` says what is wrong and where, and the result is false.
bool LoadServiceConfig(const std::string& path, ServiceConfig* config, std::string* error);

// Parses the text of a service file; `name` only labels the error messages.
bool ParseServiceConfig(const std::string& text, const std::string& name, ServiceConfig* config,
                        std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_WEBWX_SERVICE_CONFIG_H_
