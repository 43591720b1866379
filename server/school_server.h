#pragma once
// The reference school game API server: the four form-post requests of the game under "/api/",
// answered from a SchoolDb, and "/healthz" for a load balancer. The executable serves it for a class; the game starts it embedded
// on a loopback port, and tests start it on a free port.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/http_gate.h"
#include "server/sample_seed.h"
#include "server/school_db.h"
#include "server/teacher_store.h"

namespace MbServer {

struct ServerOptions {
  // A SQLite file, or a PostgreSQL connection address ("postgresql://...") that several
  // instances may share.
  std::string dbPath;
  std::string host = "127.0.0.1";
  int port = 0; // 0: a free port, see SchoolServer::Port()
  // Complete requests are answered by this many worker threads; reading them is the gate's.
  int threads = 8;
  // Deadlines and caps of the socket layer (see server/http_gate.h); the body cap is kMaxBody.
  GateLimits limits;
  SchoolDbOptions db;
  // HTTPS with this certificate (PEM, optionally followed by its chain) and private key; both
  // empty: plain HTTP, meant for loopback only.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // One line per notable event (start, logins, refused requests). Never receives a password
  // or a session identifier. Empty: no log.
  std::function<void(std::string_view)> log;
  // Listen first and open the database (create it, bring its schema up to date) on a thread of
  // its own. Requests that come in meanwhile wait for it, as they would for a slow server, and
  // are answered once it is open; Start then fails only when it cannot listen, and a database
  // that cannot be used shows in WaitOpen and OpenFailure (requests get HTTP 503). The game's
  // embedded server starts this way, so its window does not wait for the database's files.
  bool openInBackground = false;
  // The slow preparation (the stand-in hash that unknown logins are checked against, the work
  // given to PrepareInBackground and, with openInBackground, the opening of the database) waits
  // until ReleasePreparation, the first request or a wait for the database, which then waits
  // for it; a server stopped before any of them leaves it undone. The game starts its server
  // this way so that none of it takes the processor or the disk from its first frame.
  bool holdPreparation = false;
  // Tests, with openInBackground: runs on the opening thread before the database is opened.
  std::function<void()> beforeOpen;
  // Tests, with openInBackground: a request has come in before the database is open and is
  // about to wait for it.
  std::function<void()> onRequestWaits;
};

class SchoolServer {
public:
  // Opens the database and starts listening; nullptr when either fails (the reason goes to
  // options.log). With openInBackground the database opens after the listener starts.
  static std::unique_ptr<SchoolServer> Start(const ServerOptions& options);
  ~SchoolServer();
  SchoolServer(const SchoolServer&) = delete;
  SchoolServer& operator=(const SchoolServer&) = delete;

  int Port() const;
  bool IsTls() const;
  // Waits until the database is open; false (with the reason) when it could not be opened.
  // Immediate unless the server was started with openInBackground.
  bool WaitOpen(std::string* why = nullptr);
  // Without waiting: the reason the database could not be opened, once that is known.
  std::optional<std::string> OpenFailure() const;
  // The server's own database connection, e.g. for SeedSample after the first start. Both wait
  // for the database to be open and throw std::runtime_error when it could not be.
  SchoolDb& Db();
  // The teachers' accounts and sessions behind the pages under "/teacher/".
  TeacherStore& Teachers();
  // Runs `work` on a thread of its own once the database is open (the sample accounts of a
  // fresh database, whose password hashes are slow on purpose); game requests that arrive
  // meanwhile wait until it is done. `work` reports its own failures; an exception that
  // escapes it is logged. Nothing runs when the database could not be opened.
  void PrepareInBackground(std::function<void(SchoolDb&)> work);
  // Lets preparation held back by holdPreparation start.
  void ReleasePreparation();
  // Stops accepting, finishes the requests in hand and returns; called by the destructor.
  void Stop();

  // Request bodies larger than this are answered with HTTP 413.
  static constexpr size_t kMaxBody = 4096;
  // The one exception: a save of the child's whole record (up to 500 pieces, form-encoded).
  static constexpr size_t kMaxRecordBody = 128 * 1024;

private:
  struct Impl;
  explicit SchoolServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

} // namespace MbServer
