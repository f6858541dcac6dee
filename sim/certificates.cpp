#include "sim/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "sim/sim_platform.h"

namespace qunbot::sim {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer set in the context supplies the authority key identifier; for a self-signed
  // certificate it is the certificate itself.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

CertPtr MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                 bool isCa, const std::string& altNames) {
  CertPtr cert(X509_new(), &X509_free);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 16 random bytes a positive serial number.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // The version value 2 means an X.509 v3 certificate, which the extensions below require.
  X509_set_version(cert.get(), 2);
  // The certificate is valid from one day before now until 30 days after.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("qunbot simulator"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // With no issuer, the certificate signs itself: its own subject becomes the issuer name, and
  // issuerKey must be its own key.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // The subject key identifier is added first so that a self-signed certificate's authority key
  // identifier can be taken from it.
  bool ok = AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
            AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (isCa) {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // The server certificate cannot sign other certificates, is marked for TLS server use, and
    // names its hosts in subjectAltName.
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // A failed extension or signature yields a null pointer, which the caller tests.
  if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return CertPtr(nullptr, &X509_free);
  return cert;
}

bool WritePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok;
  if (key != nullptr) {
    // The file's permissions are narrowed before the key is written into it; if that fails, no key
    // is written.
    ok = RestrictToOwner(file) && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  } else {
    ok = PEM_write_X509(f, cert) == 1;
  }
  // The fclose result counts too, so a failed final write reports false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool MakeCertificates(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames,
                      CertificateFiles& files) {
  KeyPtr caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  KeyPtr serverKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!caKey || !serverKey) return false;
  CertPtr ca = MakeCert(caKey.get(), "qunbot simulator CA", nullptr, caKey.get(), true, "");
  if (!ca) return false;
  std::string altNames = "IP:127.0.0.1";
  for (const std::string& name : dnsNames) altNames += ",DNS:" + name;
  CertPtr server = MakeCert(serverKey.get(), dnsNames.empty() ? "localhost" : dnsNames.front(), ca.get(),
                            caKey.get(), false, altNames);
  if (!server) return false;
  // The paths are filled in before writing, so they are set even when a write fails.
  files.caFile = folder / "ca.pem";
  files.certFile = folder / "server.pem";
  files.keyFile = folder / "server-key.pem";
  return WritePem(files.caFile, ca.get(), nullptr) && WritePem(files.certFile, server.get(), nullptr) &&
         WritePem(files.keyFile, nullptr, serverKey.get());
}

}  // namespace qunbot::sim
