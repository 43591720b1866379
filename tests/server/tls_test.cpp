// The server's own certificate authority and certificate, and serving HTTPS with them.

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "server/tls.h"
#include "tests/server/serve_process.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(OwnCertificates, MadeOnceKeptAndReissuedForNewAddresses) {
  TempDir dir;
  Tls::OwnFiles files = Tls::OwnFiles::Beside((dir.Path() / "school.db").string());
  EXPECT_EQ(files.caCert, (dir.Path() / "school-ca.pem").string());

  Tls::EnsureResult first = Tls::EnsureOwnCertificates(files, {"teacher-pc", "127.0.0.1"});
  EXPECT_TRUE(first.madeAuthority);
  EXPECT_TRUE(first.madeServerCertificate);
  EXPECT_EQ(Mode(files.caKey), 0600u);
  EXPECT_EQ(Mode(files.serverKey), 0600u);
  std::string fingerprint = Tls::Fingerprint(files.caCert);
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
  std::string serverCert = ReadAll(files.serverCert);

  // The same hosts: nothing new, so the tablets' file and the running certificate stay.
  Tls::EnsureResult again = Tls::EnsureOwnCertificates(files, {"teacher-pc", "127.0.0.1"});
  EXPECT_FALSE(again.madeAuthority);
  EXPECT_FALSE(again.madeServerCertificate);
  EXPECT_EQ(ReadAll(files.serverCert), serverCert);

  // A new address (the machine moved to another network): a new server certificate from the
  // same authority, so the tablets need nothing new.
  Tls::EnsureResult moved = Tls::EnsureOwnCertificates(files, {"teacher-pc", "192.168.7.20"});
  EXPECT_FALSE(moved.madeAuthority);
  EXPECT_TRUE(moved.madeServerCertificate);
  EXPECT_EQ(Tls::Fingerprint(files.caCert), fingerprint);

  // Half an authority is never silently replaced: the tablets hold the old one.
  fs::remove(files.caKey);
  EXPECT_THROW(Tls::EnsureOwnCertificates(files, {"teacher-pc"}), std::runtime_error);
  EXPECT_THROW(Tls::IssueServerCertificate(files.caCert, files.caKey, files.serverCert, files.serverKey,
                                           {"bad name;DNS:evil"}, 0, 100),
               std::runtime_error);
}

// `serve --tls` on loopback and `serve` with a school's own certificate both speak HTTPS that
// verifies against the right authority; plain HTTP is not answered there.
TEST(ServeTls, OwnAuthorityAndSchoolCertificate) {
  TempDir dir;
  std::string db = (dir.Path() / "school.db").string();
  {
    SchoolDb seed(db, {.fastHashForTests = true});
    seed.AddSchool(kSchool);
    seed.AddStudent("kid1", "pw-one", {kSchool, "김하늘", 4, 1});
  }
  auto loginCode = [](httplib::Client& client) {
    auto res = client.Post("/api/game/login", "gameNo=13&loginId=kid1&loginPw=pw-one", "application/x-www-form-urlencoded");
    return res ? nlohmann::json::parse(res->body, nullptr, false).value("code", 0) : 0;
  };

  ServeProcess own;
  ASSERT_TRUE(own.Start(MB_SCHOOL_SERVER_EXE, {"--tls", "--listen", "127.0.0.1:0", "--db", db},
                        (dir.Path() / "own.err").string(), "server URL"))
      << own.banner;
  std::string caFile = own.LineAfter("Copy this file");
  EXPECT_EQ(Mode((dir.Path() / "school-ca.key").string()), 0600u);
  {
    httplib::Client https("https://127.0.0.1:" + std::to_string(own.Port()));
    https.set_ca_cert_path(caFile.c_str());
    https.enable_server_certificate_verification(true);
    EXPECT_EQ(loginCode(https), 1);
    httplib::Client plain("127.0.0.1", own.Port());
    EXPECT_EQ(loginCode(plain), 0);
  }
  EXPECT_EQ(own.Stop(), 0);

  // The school's own certificate, from an authority of the school's.
  std::string schoolCa = (dir.Path() / "district-ca.pem").string(), schoolCaKey = (dir.Path() / "district-ca.key").string();
  std::string cert = (dir.Path() / "district.pem").string(), key = (dir.Path() / "district.key").string();
  Tls::MakeAuthority(schoolCa, schoolCaKey, "district", -3600, 86400);
  Tls::IssueServerCertificate(schoolCa, schoolCaKey, cert, key, {"127.0.0.1"}, -3600, 86400);
  ServeProcess school;
  ASSERT_TRUE(school.Start(MB_SCHOOL_SERVER_EXE, {"--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key, "--db", db},
                           (dir.Path() / "school.err").string(), "HTTPS with the certificate"))
      << school.banner;
  httplib::Client https("https://127.0.0.1:" + std::to_string(school.Port()));
  https.set_ca_cert_path(schoolCa.c_str());
  https.enable_server_certificate_verification(true);
  EXPECT_EQ(loginCode(https), 1);
  httplib::Client wrongCa("https://127.0.0.1:" + std::to_string(school.Port()));
  wrongCa.set_ca_cert_path(caFile.c_str());
  wrongCa.enable_server_certificate_verification(true);
  EXPECT_EQ(loginCode(wrongCa), 0);
}

} // namespace
} // namespace MbServer::Test
