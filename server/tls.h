#pragma once
// Certificates for serving the classroom over HTTPS. A teacher's server has no public name, so
// it makes a small certificate authority of its own on first use and issues itself a server
// certificate for this machine's names and addresses; the tablets trust that one authority file.
// Everything is made with OpenSSL's library and kept beside the database, keys readable only by
// their owner.

#include <cstdint>
#include <string>
#include <vector>

namespace MbServer::Tls {

// The files of the server's own authority and certificate, beside the database "DIR/NAME.db":
// DIR/NAME-ca.pem (the file the tablets need), DIR/NAME-ca.key, DIR/NAME-server.pem and
// DIR/NAME-server.key.
struct OwnFiles {
  std::string caCert;
  std::string caKey;
  std::string serverCert;
  std::string serverKey;
  static OwnFiles Beside(const std::string& dbPath);
};

// What EnsureOwnCertificates did, for the teacher's console.
struct EnsureResult {
  bool madeAuthority = false;
  bool madeServerCertificate = false;
};

// Makes the authority when it is missing, and a server certificate when it is missing, expires
// within a month, was not issued by the authority or does not cover every host in `hosts`
// (names and IP addresses). Throws std::runtime_error with a message for the teacher.
EnsureResult EnsureOwnCertificates(const OwnFiles& files, const std::vector<std::string>& hosts);

// This machine's host name (and its ".local" form), "localhost", and every address of its
// interfaces except IPv6 link-local ones.
std::vector<std::string> MachineHosts();

// The SHA-256 fingerprint of a PEM certificate as colon-separated upper-case hex pairs.
std::string Fingerprint(const std::string& certFile);

// Building blocks, also for tests that need a foreign authority or a certificate that must be
// refused. Validity is given in seconds relative to now; keys are written with mode 0600.
void MakeAuthority(const std::string& certFile, const std::string& keyFile, const std::string& commonName,
                   std::int64_t notBefore, std::int64_t notAfter);
void IssueServerCertificate(const std::string& caCertFile, const std::string& caKeyFile,
                            const std::string& certFile, const std::string& keyFile,
                            const std::vector<std::string>& hosts, std::int64_t notBefore, std::int64_t notAfter);

// Whether a host is an IP address (v4 or v6), as opposed to a DNS name.
bool IsIpAddress(const std::string& host);

} // namespace MbServer::Tls
