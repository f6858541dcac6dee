// MakeCertificates: a fresh CA and a server certificate signed by it, written as PEM files.
//
// The server certificate lists every given DNS name (and 127.0.0.1) as subject alternative names
// and is valid from a day ago for 30 days; keys are P-256. The private keys are written with mode
// 0600. Any thread. Returns false (files possibly half written) when OpenSSL or the disk fails.
#ifndef QUNBOT_SIM_CERTIFICATES_H_
#define QUNBOT_SIM_CERTIFICATES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace qunbot::sim {

struct CertificateFiles {
  std::filesystem::path caFile;      // the CA certificate, for the client's trust
  std::filesystem::path certFile;    // the server certificate
  std::filesystem::path keyFile;     // the server's private key
};

bool MakeCertificates(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames,
                      CertificateFiles& files);

}  // namespace qunbot::sim

#endif  // QUNBOT_SIM_CERTIFICATES_H_
