/*
 * Runs a small certificate authority of its own with OpenSSL and issues the server's certificate
 * from it. EnsureOwnCertificates ties the steps together: it makes the authority when there is
 * none, stops if it has expired, and issues a server certificate when ServerCertUsable turns the
 * present one down. MakeAuthority and IssueServerCertificate both build on NewCert and
 * AddExtension, sign last, and hand over their results as PEM files. Failures surface as
 * std::runtime_error, with OpenSSL's reason added where Fail raises them.
 */
#include "server/tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace MbServer::Tls {

namespace {

namespace fs = std::filesystem;

// One deleter with an overload per OpenSSL type, so the pointers below free their objects on every
// way out, also when Fail throws.
struct Free {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(BIO* p) const { BIO_free_all(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using CertPtr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

// The library's own reason for the last failure, for messages that say more than "failed".
std::string SslReason() {
  // Takes the oldest entry of this thread's error queue; the rest is then cleared, so it cannot
  // turn up as the reason for some later failure.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + " (" + SslReason() + ")"); }

// Writes through a temporary file and a rename, so a crash never leaves half a key, and with the
// mode set on the open file itself, so a key is never readable by others even for a moment.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  // Beside the target, because a rename replaces a file in one step only within the same file
  // system.
  std::string temp = path + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + temp + ": " + std::strerror(errno));
  // The mode given to open is cut by the umask and ignored when a temporary file is left over from
  // before, so it is set again here, ahead of the first byte.
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Synced before the rename, or a crash could leave the final name pointing at contents that
  // never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that it runs even when `ok` is already false.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved before unlink can overwrite it.
    int error = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The data belongs to the BIO and has no terminating zero, so it is copied by length while the
  // BIO still lives.
  return std::string(data, static_cast<size_t>(size));
}

void WriteCert(const std::string& path, X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("cannot encode a certificate");
  WriteFile(path, BioText(bio.get()), 0644);
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    Fail("cannot encode a key");
  }
  // The PEM is written without a passphrase, so the file mode is what keeps the key private.
  WriteFile(path, BioText(bio.get()), 0600);
}

CertPtr ReadCert(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) Fail("cannot read the certificate " + path);
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) Fail(path + " holds no PEM certificate");
  return cert;
}

KeyPtr ReadKey(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) Fail("cannot read the key " + path);
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) Fail(path + " holds no PEM private key");
  return key;
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("cannot make a key");
  return key;
}

// SubjectAltNames also relies on this to keep commas and colons out of its list, where they would
// start another entry.
bool IsDnsName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

// A certificate with a random serial, the given validity and subject, still unsigned.
CertPtr NewCert(EVP_PKEY* key, const std::string& commonName, std::int64_t notBefore, std::int64_t notAfter) {
  CertPtr cert(X509_new());
  // Versions count from 0, so 2 means X.509 version 3, the one that can carry extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1) Fail("cannot make a certificate");
  std::unique_ptr<BIGNUM, Free> serial(BN_new());
  // 127 bits keep the serial positive within 16 bytes.
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
    Fail("cannot make a serial number");
  }
  // Both times are offsets in seconds from now, not dates: -86400 means valid since yesterday.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(notBefore)) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(notAfter))) {
    Fail("cannot set a validity period");
  }
  // The name still belongs to the certificate, so the entries added below change it in place and
  // it must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  auto add = [&](const char* field, const std::string& value) {
    if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                   -1, -1, 0) != 1) {
      Fail("cannot name a certificate");
    }
  };
  add("O", "Mossbrick school server");
  // A common name may have at most 64 characters and OpenSSL refuses longer ones. A server's full
  // host name still goes into the alternative names.
  add("CN", commonName.substr(0, 64));
  if (X509_set_pubkey(cert.get(), key) != 1) Fail("cannot put the key into a certificate");
  return cert;
}

// The key identifiers are computed from the certificates in the context, so `cert` must already
// have its public key. An authority passes itself as issuer. X509_add_ext stores a copy, which is
// why `ext` is still freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("cannot add the certificate extension " + value);
}

std::string SubjectAltNames(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& host : hosts) {
    if (!out.empty()) out += ",";
    if (IsIpAddress(host)) {
      out += "IP:" + host;
    } else if (IsDnsName(host)) {
      out += "DNS:" + host;
    } else {
      throw std::runtime_error("\"" + host + "\" is neither a host name nor an IP address");
    }
  }
  return out;
}

bool Covers(X509* cert, const std::string& host) {
  if (IsIpAddress(host)) return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
  return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

// Whether the existing server certificate can be kept for these hosts.
bool ServerCertUsable(const OwnFiles& files, X509* ca, const std::vector<std::string>& hosts) {
  std::error_code ec;
  if (!fs::exists(files.serverCert, ec) || !fs::exists(files.serverKey, ec)) return false;
  try {
    CertPtr cert = ReadCert(files.serverCert);
    KeyPtr key = ReadKey(files.serverKey);
    // The key and the certificate are written one after the other, so a crash in between leaves a
    // new key beside an old certificate. This finds such a pair and has it replaced.
    if (X509_check_private_key(cert.get(), key.get()) != 1) return false;
    KeyPtr caKey(X509_get_pubkey(ca));
    // A certificate from an earlier authority fails here, so replacing the authority also brings a
    // new server certificate.
    if (!caKey || X509_verify(cert.get(), caKey.get()) != 1) return false;
    std::time_t soon = std::time(nullptr) + 30 * 24 * 3600;
    // True within 30 days of the end, and also when the time cannot be read, as X509_cmp_time
    // returns 0 for an error.
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) <= 0) return false;
    // A host that is new, such as a changed address, calls for a new certificate; one that has
    // gone does not.
    for (const std::string& host : hosts) {
      if (!Covers(cert.get(), host)) return false;
    }
  } catch (const std::runtime_error&) {
    // A damaged or unreadable file counts as unusable and leads to a new pair, instead of the
    // error reaching the caller.
    ERR_clear_error();
    return false;
  }
  return true;
}

constexpr std::int64_t kDay = 24 * 3600;

} // namespace

// For "data/school.db" the files are "data/school-ca.pem", "data/school-ca.key" and so on.
OwnFiles OwnFiles::Beside(const std::string& dbPath) {
  fs::path db(dbPath);
  fs::path stem = db.parent_path() / db.stem();
  std::string base = stem.string();
  return {base + "-ca.pem", base + "-ca.key", base + "-server.pem", base + "-server.key"};
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

void MakeAuthority(const std::string& certFile, const std::string& keyFile, const std::string& commonName,
                   std::int64_t notBefore, std::int64_t notAfter) {
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), commonName, notBefore, notAfter);
  // Issuer and subject are the same, which makes the authority self-signed.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  // pathlen:0 lets this authority sign server certificates but no further authorities below it.
  AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) Fail("cannot sign the authority");
  // The key first: a certificate without its key would look usable and could never issue.
  WriteKey(keyFile, key.get());
  WriteCert(certFile, cert.get());
}

void IssueServerCertificate(const std::string& caCertFile, const std::string& caKeyFile, const std::string& certFile,
                            const std::string& keyFile, const std::vector<std::string>& hosts, std::int64_t notBefore,
                            std::int64_t notAfter) {
  if (hosts.empty()) throw std::runtime_error("a server certificate needs at least one host");
  CertPtr ca = ReadCert(caCertFile);
  KeyPtr caKey = ReadKey(caKeyFile);
  // Signing with the wrong key would succeed all the same, and only the clients would then reject
  // the certificate.
  if (X509_check_private_key(ca.get(), caKey.get()) != 1) {
    throw std::runtime_error(caKeyFile + " is not the key of " + caCertFile);
  }
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), hosts.front(), notBefore, notAfter);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
  // "always" makes this fail if the authority has no subject key identifier; MakeAuthority adds
  // one.
  AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  AddExtension(cert.get(), ca.get(), NID_subject_alt_name, SubjectAltNames(hosts));
  // The signature covers everything set above, so later changes would break it. X509_sign returns
  // the signature's size, hence the test for zero or less.
  if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0) Fail("cannot sign the server certificate");
  WriteKey(keyFile, key.get());
  WriteCert(certFile, cert.get());
}

EnsureResult EnsureOwnCertificates(const OwnFiles& files, const std::vector<std::string>& hosts) {
  EnsureResult result;
  std::error_code ec;
  bool haveCert = fs::exists(files.caCert, ec), haveKey = fs::exists(files.caKey, ec);
  // Half an authority is not replaced automatically, since devices that trust the old one would
  // reject a new one.
  if (haveCert != haveKey) {
    throw std::runtime_error("of the certificate authority only " + (haveCert ? files.caCert : files.caKey) +
                             " exists; remove it to make a new authority (the tablets then need the new " +
                             files.caCert + ")");
  }
  if (!haveCert) {
    // The last byte stays zero, because gethostname need not terminate a name it had to cut.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "school");
    MakeAuthority(files.caCert, files.caKey, std::string("Mossbrick school server authority (") + host + ")", -kDay,
                  20 * 365 * kDay);
    result.madeAuthority = true;
  } else {
    // An authority key left readable by others (copied with wider rights) is tightened again.
    ::chmod(files.caKey.c_str(), 0600);
  }
  CertPtr ca = ReadCert(files.caCert);
  std::time_t now = std::time(nullptr);
  if (X509_cmp_time(X509_get0_notAfter(ca.get()), &now) <= 0) {
    throw std::runtime_error("the certificate authority " + files.caCert +
                             " has expired; remove it and its key to make a new one");
  }
  if (result.madeAuthority || !ServerCertUsable(files, ca.get(), hosts)) {
    // Starting a day back lets devices whose clocks run slightly behind accept it. With 397 days
    // and the 30-day margin above, a call from day 367 on renews it.
    IssueServerCertificate(files.caCert, files.caKey, files.serverCert, files.serverKey, hosts, -kDay, 397 * kDay);
    result.madeServerCertificate = true;
  }
  return result;
}

// The order matters: IssueServerCertificate takes the first host as the common name, so the
// machine's own name comes first, or "localhost" if it has no usable one.
std::vector<std::string> MachineHosts() {
  std::vector<std::string> hosts;
  auto add = [&](const std::string& h) {
    if (!h.empty() && std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
  };
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && IsDnsName(name)) {
    std::string host = name;
    add(host);
    // A bare name such as "school" is also listed as "school.local", the form used by multicast
    // DNS.
    if (host.find('.') == std::string::npos) add(host + ".local");
  }
  add("localhost");
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface can be listed without an address, and its pointer is then null.
      if (!it->ifa_addr || !(it->ifa_flags & IFF_UP)) continue;
      char text[INET6_ADDRSTRLEN] = {};
      if (it->ifa_addr->sa_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      } else if (it->ifa_addr->sa_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(it->ifa_addr);
        // Link-local addresses need a zone to be used and cannot be named in a certificate.
        if (IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr)) continue;
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      } else {
        continue;
      }
      add(text);
    }
    freeifaddrs(list);
  }
  // Usually found among the interfaces already, in which case `add` drops the repeat; named here
  // so that they are present even if getifaddrs fails.
  add("127.0.0.1");
  add("::1");
  return hosts;
}

std::string Fingerprint(const std::string& certFile) {
  CertPtr cert = ReadCert(certFile);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert.get(), EVP_sha256(), digest, &size) != 1) Fail("cannot take a fingerprint of " + certFile);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    if (i) out += ':';
    // The high half of the byte comes first: 0xA7 gives "A7". The 32 bytes of SHA-256 make 95
    // characters, 64 digits and 31 colons.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

} // namespace MbServer::Tls
