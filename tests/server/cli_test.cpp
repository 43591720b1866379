// The real mossbrick-school-server executable against a temporary database.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "server/teacher_store.h"
#include "tests/server/server_fixture.h"

// POSIX leaves this declaration to the program. The spawn below passes it on, so the server
// inherits the environment of the test.
extern char** environ;

namespace MbServer::Test {
namespace {

using nlohmann::json;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CliTest : public ::testing::Test {
protected:
  // Runs the executable through the shell with all three streams on files in the temporary
  // directory, and returns when it has ended. The file names are reused, so runs must follow one
  // another. The --db option is added here, and callers leave it out.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // command starts. Without input the file is empty, and a command that wants a password meets
    // the end of the file instead of waiting at a terminal.
    std::ofstream(_dir.Path() / "in") << input;
    std::string command = Quote(MB_SCHOOL_SERVER_EXE);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " --db " + Quote(Db()) + " < " + Quote((_dir.Path() / "in").string()) + " > " +
               Quote((_dir.Path() / "out").string()) + " 2> " + Quote((_dir.Path() / "err").string());
    int status = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, from which the exit code has to be taken; -1 marks a
    // shell that did not exit normally.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(_dir.Path() / "out");
    r.err = ReadFile(_dir.Path() / "err");
    return r;
  }
  // Virtual so that the same Run and MakeSchool work on the back end a derived fixture chooses.
  virtual std::string Db() const { return (_dir.Path() / "school.db").string(); }

  // A school with one student, a guest and a closing period, made through the commands.
  void MakeSchool() {
    // The school comes first because the student and the closing period name it. The guest is left
    // without a school, which later tests count on. A failed ASSERT leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(Run({"add-school", "--name", kSchool}).code, 0);
    Result r = Run({"add-student", "--school", kSchool, "--login", "kid1", "--name", "김하늘", "--grade", "4",
                    "--number", "1"},
                   "Kid-Secret-1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Run({"set-guest", "--login", "guest"}, "Guest-Secret-13\n").code, 0);
    ASSERT_EQ(Run({"set-closing", "--school", kSchool, "--start", "21:30", "--end", "06:00"}).code, 0);
  }

  TempDir _dir;
};

// The commands on either back end. The PostgreSQL address carries a password (which the test
// server does not ask for), so that the logs can be searched for it.
class CliBackendTest : public CliTest, public ::testing::WithParamInterface<DbBackend> {
protected:
  std::string Db() const override {
    std::string address = _database.Address();
    // The ten characters replaced are the user name and its @; the password goes between them.
    if (GetParam() == DbBackend::Postgres) address.replace(address.find("mossbrick@"), 10, "mossbrick:Db-Secret-9@");
    return address;
  }
  // Base members are constructed first, so _dir already exists when its path is used here.
  TestDatabase _database{GetParam(), _dir.Path()};
};
MB_ON_BOTH_BACKENDS(CliBackendTest);

TEST_P(CliBackendTest, TeacherCommandsMakeADatabaseTheGameCanUse) {
  MakeSchool();
  // Each command was a process of its own and has ended, so whatever this connection finds was
  // really stored.
  SchoolDb db(Db());
  std::optional<std::string> uuid = db.Login("kid1", "Kid-Secret-1");
  ASSERT_TRUE(uuid);
  std::optional<SessionInfo> info = db.UserInfo(*uuid);
  EXPECT_EQ(info->closingStart, "21:30");
  EXPECT_EQ(info->closingEnd, "06:00");
  EXPECT_TRUE(db.UserInfo(*db.Login("guest", "Guest-Secret-13"))->isGuest);
  ASSERT_EQ(db.SaveProgress(info->userNo, 4, 3, 0), SaveStatus::Saved);

  // The trailing underscore keeps the name json free for the type, which the lines below still
  // need.
  Result json_ = Run({"report", "--json"});
  ASSERT_EQ(json_.code, 0);
  json report = json::parse(json_.out);
  ASSERT_EQ(report["students"].size(), 2u);
  EXPECT_EQ(report["students"][0]["login"], "kid1");
  EXPECT_EQ(report["students"][0]["school"], kSchool);
  // The 3 passed to SaveProgress comes back as the last stage, and the single call as one save.
  EXPECT_EQ(report["students"][0]["lastStage"], 3);
  EXPECT_EQ(report["students"][0]["saves"], 1);
  EXPECT_EQ(report["students"][1]["isGuest"], true);

  Result table = Run({"report", "--school", kSchool});
  ASSERT_EQ(table.code, 0);
  std::istringstream lines(table.out);
  std::string header, rule, row;
  std::getline(lines, header);
  std::getline(lines, rule);
  std::getline(lines, row);
  EXPECT_NE(header.find("Last stage"), std::string::npos);
  EXPECT_NE(row.find("kid1"), std::string::npos);
  EXPECT_NE(row.find("김하늘"), std::string::npos);
  // After the header, the rule and one student the output must end; a fourth line would be the
  // guest.
  EXPECT_FALSE(std::getline(lines, row)) << "the guest belongs to no school";

  ASSERT_EQ(Run({"set-closing", "--school", kSchool, "--clear"}).code, 0);
  // Another process cleared the period, yet the same connection and the same login see it at once.
  EXPECT_FALSE(db.UserInfo(*uuid)->closingStart);
}

TEST_P(CliBackendTest, TeacherAccountsAreAddedAndRemoved) {
  MakeSchool();
  ASSERT_EQ(Run({"add-teacher", "--school", kSchool, "--login", "sun"}, "Teacher-Secret-1\n").code, 0);
  // The login is taken, so this must fail and leave the first password in force, which is checked
  // below.
  EXPECT_EQ(Run({"add-teacher", "--school", kSchool, "--login", "sun"}, "Teacher-Secret-2\n").code, 1);
  SchoolDb db(Db());
  {
    // The block ends this store before the account is removed. The check after the removal uses a
    // new store, so nothing the first one may have kept can answer it.
    TeacherStore teachers(Db(), db);
    std::optional<Teacher> sun = teachers.CheckPassword("sun", "Teacher-Secret-1");
    ASSERT_TRUE(sun);
    EXPECT_EQ(sun->school, kSchool);
    EXPECT_FALSE(teachers.CheckPassword("sun", "Teacher-Secret-2"));
  }
  ASSERT_EQ(Run({"remove-teacher", "--login", "sun"}).code, 0);
  TeacherStore teachers(Db(), db);
  EXPECT_FALSE(teachers.CheckPassword("sun", "Teacher-Secret-1"));
}

// The guest plays under its school's closing period once it belongs to one.
TEST_P(CliBackendTest, GuestOfASchoolGetsItsClosingPeriod) {
  MakeSchool();
  SchoolDb db(Db());
  // Still without a school, the guest has no closing period, although the school already has one.
  EXPECT_FALSE(db.UserInfo(*db.Login("guest", "Guest-Secret-13"))->closingStart);
  ASSERT_EQ(Run({"set-guest", "--login", "guest", "--school", kSchool}, "Guest-Secret-13\n").code, 0);
  std::optional<SessionInfo> info = db.UserInfo(*db.Login("guest", "Guest-Secret-13"));
  EXPECT_TRUE(info->isGuest);
  EXPECT_EQ(info->closingStart, "21:30");
  EXPECT_EQ(info->closingEnd, "06:00");
  // A new password alone keeps the school.
  ASSERT_EQ(Run({"set-guest", "--login", "guest"}, "Guest-Secret-14\n").code, 0);
  EXPECT_EQ(db.UserInfo(*db.Login("guest", "Guest-Secret-14"))->closingEnd, "06:00");
  // The school does not exist, so the whole command is refused.
  EXPECT_EQ(Run({"set-guest", "--login", "guest", "--school", "없는 학교"}, "Guest-Secret-14\n").code, 1);
  EXPECT_TRUE(db.Login("guest", "Guest-Secret-14")) << "a refused change leaves the guest as it was";
}

TEST_F(CliTest, RefusesBadCommandsWithAMessage) {
  MakeSchool();
  // The message is a fragment looked for in the error output, so the wording around it may change
  // freely.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    const char* message;
  };
  // Code 2 goes with a command line that is wrong in itself, such as a missing option or "four"
  // for a number. Code 1 goes with a well-formed command that its values, files or stored data
  // rule out, such as 7:00 without the leading zero. The rows share one database, and because kid2
  // is refused each time, its login and number 2 stay free for the rows after it.
  const Case cases[] = {
      {{"add-student", "--school", kSchool, "--login", "kid2", "--name", "A", "--grade", "4", "--number", "2",
        "--password", "x"},
       "", 2, "standard input"},
      {{"add-student", "--school", kSchool, "--login", "kid2", "--name", "A", "--grade", "4", "--number", "2"},
       "", 1, "no password"},
      {{"add-student", "--school", kSchool, "--login", "kid1", "--name", "A", "--grade", "4", "--number", "2"},
       "pw\n", 1, "already taken"},
      {{"add-student", "--school", "없는 학교", "--login", "kid2", "--name", "A", "--grade", "4", "--number", "2"},
       "pw\n", 1, "no school"},
      {{"add-student", "--school", kSchool, "--login", "kid2", "--name", "A", "--grade", "four", "--number", "2"},
       "pw\n", 2, "number"},
      {{"add-student", "--school", kSchool, "--login", "kid2", "--name", "A", "--grade", "4"}, "pw\n", 2, "--number"},
      {{"add-school", "--name", kSchool}, "", 1, "already exists"},
      {{"set-closing", "--school", kSchool, "--start", "7:00", "--end", "09:00"}, "", 1, "HH:mm"},
      {{"set-closing", "--school", kSchool, "--start", "07:00"}, "", 2, "--end"},
      {{"set-closing", "--school", kSchool, "--clear", "--start", "07:00", "--end", "09:00"}, "", 2, "either"},
      {{"set-guest", "--login", "kid1"}, "pw\n", 1, "belongs to a student"},
      {{"report", "--school", "없는 학교"}, "", 1, "no school"},
      {{"add-student", "--school", kSchool, "--login", "kid2", "--name", "A", "--grade", "4", "--number", "1"},
       "pw\n", 1, "already has a student number 1"},
      {{"add-student", "--school", kSchool, "--login", "kid 2", "--name", "A", "--grade", "4", "--number", "2"},
       "pw\n", 1, "must not contain spaces"},
      {{"add-teacher", "--school", kSchool, "--login", "sun"}, "short\n", 1, "at least 8"},
      {{"add-teacher", "--school", "없는 학교", "--login", "sun"}, "long-enough\n", 1, "no school"},
      {{"add-teacher", "--login", "sun"}, "long-enough\n", 2, "--school"},
      {{"remove-teacher", "--login", "nobody"}, "", 1, "no teacher"},
      {{"serve", "--listen", "nowhere"}, "", 2, "ADDRESS:PORT"},
      {{"serve", "--tls-cert", "school.pem"}, "", 2, "go together"},
      {{"serve", "--max-per-address", "0"}, "", 2, "1 to 10000"},
      {{"serve", "--listen", "127.0.0.1:0", "--tls-cert", "none.pem", "--tls-key", "none.key"}, "", 1,
       "cannot use the certificate"},
      {{"teleport"}, "", 2, "unknown command"},
      {{"report", "--verbose"}, "", 2, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.message);
    Result r = Run(c.args, c.input);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Help that was asked for is a success and goes to standard output, unlike the refusals above.
  Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* command : {"serve", "add-school", "set-closing", "add-student", "set-guest", "add-teacher",
                              "remove-teacher", "--tls", "report", "--db"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
}

// A mistyped database name is refused by a command that only reads, and leaves no file behind;
// a port another server holds is named as such.
TEST_F(CliTest, RefusesAMissingDatabaseAndAPortInUse) {
  const std::string missing = (_dir.Path() / "typo.db").string();
  // Built by hand because Run would add the fixture's own database.
  std::string command = Quote(MB_SCHOOL_SERVER_EXE) + " report --db " + Quote(missing) + " 2> " +
                        Quote((_dir.Path() / "err").string());
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(ReadFile(_dir.Path() / "err").find("there is no database " + missing), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing));

  MakeSchool();
  ServerOptions options;
  options.dbPath = (_dir.Path() / "other.db").string();
  options.host = "127.0.0.1";
  // Port 0 lets the system pick a free port, which holder then keeps until the end of the test. It
  // has a database of its own, so the port is all that the second server has to clash with.
  options.port = 0;
  std::unique_ptr<SchoolServer> holder = SchoolServer::Start(options);
  ASSERT_NE(holder, nullptr);
  // Run waits for the process to end, so this returns only because serve gives up on the occupied
  // port.
  Result r = Run({"serve", "--listen", "127.0.0.1:" + std::to_string(holder->Port())});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("already in use"), std::string::npos) << r.err;
}

// The served executable, answering curl in yet another process; its log keeps no secrets.
TEST_P(CliBackendTest, ServeAnswersCurlAndLogsNoSecrets) {
  MakeSchool();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string errPath = (_dir.Path() / "serve.err").string();
  // The log goes to a file, which takes any amount without a reader and can be searched after the
  // server has ended.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string exe = MB_SCHOOL_SERVER_EXE, db = Db();
  // posix_spawn wants writable char pointers and a closing null. The pointers lead into exe and
  // db, which must stay alive and unchanged until the spawn.
  std::vector<char*> argv = {exe.data(), const_cast<char*>("serve"), const_cast<char*>("--listen"),
                             const_cast<char*>("127.0.0.1:0"), const_cast<char*>("--db"), db.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the test's own write end closed, read reports the end of the pipe if the server dies
  // before it prints anything.
  close(out[1]);

  std::string banner;
  pollfd fd{out[0], POLLIN, 0};
  // The first line may arrive in pieces. Each wait is limited to ten seconds, and a timeout or a
  // closed pipe leaves the banner as it is for the check below.
  while (banner.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
    char buffer[256];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    banner.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  size_t colon = banner.rfind(':');
  ASSERT_NE(colon, std::string::npos) << banner;
  // The port follows the last colon, and stoi stops at the first character that is not a digit, so
  // ":40123" with a line break gives 40123.
  std::string base = "http://127.0.0.1:" + std::to_string(std::stoi(banner.substr(colon + 1))) + "/api/";

  auto curl = [&](const std::string& path, const std::string& form) {
    // The -d option makes curl send a POST with a form body; --max-time keeps a silent server from
    // blocking the test.
    std::string command = "curl -s --max-time 10 -d " + Quote(form) + " " + Quote(base + path);
    FILE* p = popen(command.c_str(), "r");
    std::string body;
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) body.append(buffer, n);
    pclose(p);
    return json::parse(body, nullptr, false);
  };
  json login = curl("game/login", "gameNo=13&loginId=kid1&loginPw=Kid-Secret-1");
  EXPECT_EQ(login["code"], 1);
  std::string uuid = login["data"].value("uuid", "");
  json info = curl("game/userInfo", "gameNo=13&uuid=" + uuid);
  EXPECT_EQ(info["startTime"], "21:30");
  std::string userNo = info["data"].value("userNo", "");
  EXPECT_EQ(curl("game/over", "userNo=" + userNo + "&gameNo=13&uuid=" + uuid)["code"], 1);
  // Sends a wrong password through the server, so that the log can be searched for that one too.
  EXPECT_EQ(curl("game/login", "gameNo=13&loginId=kid1&loginPw=Wrong-Secret")["code"], -1);

  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit comes before reading the log, so the file also holds what was written
  // during shutdown. SIGTERM must lead to an ordinary exit with code 0.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string log = ReadFile(errPath);
  // Shows that the log was written and mentions the login; in an empty log the searches below
  // would prove nothing.
  EXPECT_NE(log.find("kid1"), std::string::npos) << log;
  for (const std::string& secret :
       {std::string("Kid-Secret-1"), std::string("Wrong-Secret"), std::string("Db-Secret-9"), uuid, userNo}) {
    // A failed request leaves uuid or userNo empty, and an empty text is found in any log, so this
    // stops with the real cause.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

} // namespace
} // namespace MbServer::Test
