/*
 * Supplies a server's certificate and key files and the fingerprint of the certificate.
 * LoadOrMakeTlsIdentity looks at which of the two files exist, has MakeSelfSignedCertificate write
 * both if neither does and it may, and then reads the certificate back from disk through
 * CertificateFingerprint, whether it is new or old. OpenSSL objects and files are held in
 * unique_ptr types, so they are released when Fail throws out of the middle of a step.
 */
#include "localcloud/service/tls_identity.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace localcloud {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// fclose returns an int and so does not fit Deleter's void function parameter; this wrapper does.
void FileClose(FILE* f) { std::fclose(f); }
using File = std::unique_ptr<FILE, Deleter<FILE, FileClose>>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("TLS certificate: " + what); }

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the local extension is still freed here; -1 appends it at the end.
void AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  if (!extension || !X509_add_ext(cert, extension.get(), -1)) Fail("cannot add extension " + value);
}

}  // namespace

void MakeSelfSignedCertificate(const std::string& cert_path, const std::string& key_path, const std::string& host) {
  Key key(EVP_EC_gen("P-256"));
  if (!key) Fail("cannot make a key");
  Cert cert(X509_new());
  if (!cert) Fail("out of memory");
  // X.509 counts versions from zero: 2 means version 3, the first that may carry extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  // Clearing the top bit keeps the serial at 16 bytes when encoded: a first byte of 0xFF becomes
  // 0x7F, and no zero byte is needed in front to keep the number positive.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from a day ago, so that a client whose clock runs a few hours slow still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  // X.509 limits a common name to 64 characters. A longer host is cut here only; the subject
  // alternative name below holds it whole.
  const std::string common_name = host.substr(0, 64);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("velcloud"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_subject_alt_name, (IsIpAddress(host) ? "IP:" : "DNS:") + host);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  // Signing comes last because the signature covers every field and extension set above.
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) Fail("cannot sign");

  std::filesystem::create_directories(std::filesystem::path(key_path).parent_path());
  std::filesystem::create_directories(std::filesystem::path(cert_path).parent_path());
  // The key is readable by the service's owner only, from its first byte.
  const mode_t old_mask = umask(077);
  File key_file(std::fopen(key_path.c_str(), "wb"));
  // The mask belongs to the whole process, so it is put back as soon as the file has been opened.
  umask(old_mask);
  if (!key_file || !PEM_write_PrivateKey(key_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    Fail("cannot write " + key_path);
  }
  File cert_file(std::fopen(cert_path.c_str(), "wb"));
  if (!cert_file || !PEM_write_X509(cert_file.get(), cert.get())) Fail("cannot write " + cert_path);
}

std::string CertificateFingerprint(const std::string& cert_path) {
  File file(std::fopen(cert_path.c_str(), "rb"));
  if (!file) Fail("cannot read " + cert_path);
  // The digest below is taken over the decoded certificate's DER form, so line breaks or text
  // around the PEM block do not change it.
  Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  if (!cert) Fail(cert_path + " holds no PEM certificate");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!X509_digest(cert.get(), EVP_sha256(), digest, &length)) Fail("cannot hash " + cert_path);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Each byte gives two digits, the high half first: 0xAB becomes "AB". The 32 bytes of SHA-256
  // make 64 digits and 31 colons, 95 characters.
  for (unsigned int i = 0; i < length; ++i) {
    if (i) text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

TlsIdentity LoadOrMakeTlsIdentity(const std::string& cert_path, const std::string& key_path, const std::string& host,
                                  bool may_make) {
  namespace fs = std::filesystem;
  TlsIdentity identity{cert_path, key_path, "", false};
  const bool cert_there = fs::exists(cert_path), key_there = fs::exists(key_path);
  // A pair is made only when both files are absent. If just one is there, the call fails below, so
  // an existing key or certificate is never overwritten from here.
  if (!cert_there && !key_there && may_make) {
    MakeSelfSignedCertificate(cert_path, key_path, host);
    identity.made_now = true;
  } else if (!cert_there || !key_there) {
    Fail("missing " + (cert_there ? key_path : cert_path));
  }
  identity.fingerprint = CertificateFingerprint(cert_path);
  return identity;
}

}  // namespace localcloud
