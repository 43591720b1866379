/*
 * Turns the arguments of the server program into one administration command or a running server.
 * RunCli answers help requests first, then Parse checks the words against the table in Commands()
 * and hands the resulting Args to Run, which picks the database address and carries the command
 * out. Serve takes a path of its own: it fills ServerOptions, prepares HTTPS where needed, starts
 * the server and waits for a stop signal. Errors travel upwards as exceptions, and RunCli alone
 * turns them into messages and exit codes.
 */
#include "server/cli.h"

#include <arpa/inet.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/report_format.h"
#include "server/school_server.h"
#include "server/teacher_store.h"
#include "server/tls.h"

namespace MbServer {

namespace {

// Goes to standard output when help is asked for and to standard error after a UsageError. It is
// written by hand, so a change in Commands() or in a default needs the same change here.
constexpr const char* kUsage = R"(Usage: mossbrick-school-server COMMAND [OPTIONS]

The Mossbrick school server and its administration. Every command takes
  --db FILE      the database (default: $XDG_DATA_HOME/mossbrick/school.db,
                 or ~/.local/share/mossbrick/school.db)
  --db postgresql://USER@HOST:PORT/DATABASE
                 a PostgreSQL database instead, which several servers may
                 share behind a load balancer (a password, if any, is best
                 kept in ~/.pgpass or $PGPASSWORD rather than in the address)

Commands:
  serve [--listen ADDRESS:PORT] [--tls] [--tls-cert FILE --tls-key FILE]
        [--max-per-address N]
      Answer the game's requests (default 127.0.0.1:8613; use 0.0.0.0:8613 to
      reach it from the classroom's tablets). Stops on Ctrl-C.
      --max-per-address caps the connections one client address may hold
      open (default 64; a classroom behind one router counts as one address).
      Beyond loopback, or with --tls, it speaks HTTPS: on first use it makes
      a certificate authority of its own and a certificate for this machine's
      names and addresses, kept beside the database, and prints the file the
      tablets need. --tls-cert and --tls-key use the school's own certificate
      (PEM, with its chain) and key instead. With a PostgreSQL database the
      own certificate is kept in the default data folder.
      GET /healthz answers 200 while the database answers, else 503.
  add-school --name NAME
      Add a school.
  set-closing --school NAME --start HH:mm --end HH:mm
  set-closing --school NAME --clear
      Set or clear the daily closing period of a school; the game ends itself
      inside it. A start after the end spans midnight (e.g. 22:00 to 07:00).
  add-student --school NAME --login ID --name NAME --grade G --number N
      Add a student (grade 1-6, number in class 1-99). The password is read
      from standard input.
  set-guest --login ID [--school NAME]
      Create or change the shared guest account. The password is read from
      standard input and must match the game's guest setting. With --school
      the guest belongs to that school and guest sessions get its closing
      period; without it the guest's school stays as it was.
  add-teacher --school NAME --login ID
      Add a teacher of a school, who signs in to the class pages at
      /teacher/ of the running server and sees that school only. The
      password (at least 8 characters) is read from standard input.
  remove-teacher --login ID
      Remove a teacher; their open page sessions end at once.
  report [--school NAME] [--json]
      Per student: last grade and stage, number of saves, minutes played.
  help, --help
      Show this text.
)";

// The checked command line. Option names are stored without their leading dashes, and a flag is
// present or absent but never carries a value.
struct Args {
  std::string command;
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  bool Has(const std::string& flag) const {
    for (const auto& f : flags) {
      if (f == flag) return true;
    }
    return false;
  }
};

// A mistake in how the command was typed. RunCli answers it with the usage text and exit code 2,
// while other exceptions give the message alone and exit code 1.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Options taking a value, and plain flags, per command.
struct CommandShape {
  // Names here have no dashes. A required option must also stand in this list, because Parse looks
  // for it among the values.
  std::vector<std::string> values;
  std::vector<std::string> flags;
  std::vector<std::string> required;
};

// The table Parse checks against, built on the first call and kept for the whole run. A new
// command needs an entry here and a branch in Run; with the entry alone it would parse, do nothing
// and still exit with 0.
const std::map<std::string, CommandShape>& Commands() {
  static const std::map<std::string, CommandShape> commands = {
      {"serve", {{"db", "listen", "tls-cert", "tls-key", "max-per-address"}, {"tls"}, {}}},
      {"add-school", {{"db", "name"}, {}, {"name"}}},
      {"set-closing", {{"db", "school", "start", "end"}, {"clear"}, {"school"}}},
      {"add-student", {{"db", "school", "login", "name", "grade", "number"}, {}, {"school", "login", "name", "grade", "number"}}},
      {"set-guest", {{"db", "login", "school"}, {}, {"login"}}},
      {"add-teacher", {{"db", "school", "login"}, {}, {"school", "login"}}},
      {"remove-teacher", {{"db", "login"}, {}, {"login"}}},
      {"report", {{"db", "school"}, {"json"}, {}}},
  };
  return commands;
}

Args Parse(int argc, char** argv) {
  Args args;
  if (argc < 2) throw UsageError("no command given");
  args.command = argv[1];
  auto found = Commands().find(args.command);
  if (found == Commands().end()) throw UsageError("unknown command \"" + args.command + "\"");
  const CommandShape& shape = found->second;
  auto contains = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument \"" + arg + "\"");
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // Only the first equals sign splits, so "--name=A=B" gives the name "name" and the value
    // "A=B".
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Tested before the command's own options, so a password typed as an option gets this
    // explanation instead of "unknown option". The message does not repeat what was typed.
    if (name == "password") throw UsageError("passwords are read from standard input, never from the command line");
    // A flag written with a value, such as "--tls=yes", fails this test, is not among the values
    // either, and so ends as an unknown option.
    if (contains(shape.flags, name) && !value) {
      args.flags.push_back(name);
    } else if (contains(shape.values, name)) {
      if (!value) {
        if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
        // The next word is taken whatever it looks like, even when it begins with dashes; the
        // increment keeps the loop from reading it again as an option.
        value = argv[++i];
      }
      // When an option is repeated, the last value wins.
      args.values[name] = *value;
    } else {
      throw UsageError("unknown option --" + name + " for " + args.command);
    }
  }
  // Checked after the whole line is read, so options may come in any order. It asks for presence
  // only: "--name=" counts as given, with an empty value.
  for (const std::string& name : shape.required) {
    if (!args.values.count(name)) throw UsageError(args.command + " needs --" + name);
  }
  return args;
}

// Finds the SQLite file used without --db and makes its folder. SetUpTls also calls it to place
// certificate files when the database is PostgreSQL.
std::string DefaultDbPath() {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative path is passed over in favour of HOME, since it would mean a different folder for
  // each working directory.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; give --db FILE");
  }
  fs::path dir = base / "mossbrick";
  // An existing folder is no error. A failure throws a standard exception, which RunCli reports
  // with exit code 1.
  fs::create_directories(dir);
  return (dir / "school.db").string();
}

// Accepts a whole decimal number with an optional minus sign. "12a" is refused because parsing
// stops before the end of the text, and a number too large for int is refused through the error
// code. Ranges are left to the caller.
int ParseInt(const std::string& text, const std::string& what) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) throw UsageError(what + " must be a number");
  return value;
}

// One line from standard input, without echo when it is a terminal.
std::string ReadPassword(const char* prompt) {
  // Input from a pipe or file gets no prompt and no second question, so scripts supply the
  // password as a single line.
  bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    // Prompts go to standard error, which keeps standard output for the command's result.
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  // A last line without a line break still counts as read. Only input that ends before any
  // character leads to the "no password" error below.
  bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Restored before any of the checks below can throw, or the user's shell would be left without
    // echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  // Text piped from a file with Windows line ends leaves a carriage return, which would otherwise
  // become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!got && line.empty()) throw std::runtime_error("no password on standard input");
  if (line.empty()) throw std::runtime_error("the password must not be empty");
  // Typing without echo hides slips, so a person at a terminal enters the password twice. The echo
  // is switched back on before the two are compared.
  if (terminal) {
    std::cerr << "Again: " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::string again;
    std::getline(std::cin, again);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
    if (again != line) throw std::runtime_error("the two passwords differ");
  }
  return line;
}

// Serve passes this to the server as its log function. The mutex keeps lines logged by different
// threads from mixing.
void LogLine(std::string_view line) {
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::lock_guard lock(mutex);
  std::cerr << stamp << " " << line << std::endl;
}

// Decides whether Serve may stay with plain HTTP. Every IPv4 address beginning with 127 counts,
// e.g. 127.0.1.1. Names are not looked up: apart from "localhost" they count as reachable from
// outside and so bring HTTPS.
bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  unsigned char v4[4];
  return inet_pton(AF_INET, host.c_str(), v4) == 1 && v4[0] == 127;
}

// A wildcard means listening on all interfaces; it is no address a tablet could connect to, so
// SetUpTls keeps it out of the certificate's names.
bool IsWildcardHost(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::"; }

// Sets up HTTPS for serve: the school's own certificate when given, else this server's own
// authority and certificate beside the database. Returns what the teacher needs to know.
std::string SetUpTls(const Args& args, const std::string& dbPath, ServerOptions& options) {
  bool ownCert = args.values.count("tls-cert") != 0, ownKey = args.values.count("tls-key") != 0;
  // One of the two alone is refused here, so the code below may test just one of them.
  if (ownCert != ownKey) throw UsageError("--tls-cert and --tls-key go together");
  if (ownCert) {
    options.tlsCertFile = args.values.at("tls-cert");
    options.tlsKeyFile = args.values.at("tls-key");
    return "HTTPS with the certificate " + options.tlsCertFile + "\n";
  }
  // Several instances on one PostgreSQL database each keep their own certificate files in this
  // machine's data folder.
  Tls::OwnFiles files = Tls::OwnFiles::Beside(IsPostgresAddress(dbPath) ? DefaultDbPath() : dbPath);
  std::vector<std::string> hosts = Tls::MachineHosts();
  // A specific listen address that the machine's own list lacks is added, so that it is among the
  // names the certificate is requested for.
  if (!IsWildcardHost(options.host) && std::find(hosts.begin(), hosts.end(), options.host) == hosts.end()) {
    hosts.insert(hosts.begin(), options.host);
  }
  Tls::EnsureResult made = Tls::EnsureOwnCertificates(files, hosts);
  options.tlsCertFile = files.serverCert;
  options.tlsKeyFile = files.serverKey;
  std::string names;
  for (const std::string& h : hosts) {
    // Loopback names stay in the list given to the certificate but are left out of the printed
    // URL, because another device cannot reach this machine through them.
    if (IsLoopbackHost(h)) continue;
    names += (names.empty() ? "" : ", ") + h;
  }
  std::string text = "HTTPS with this server's own certificate authority";
  text += made.madeAuthority ? " (made now)\n" : "\n";
  // Shown only when the authority was kept; after a new authority, "made now" already tells the
  // reader that the certificates are new.
  if (made.madeServerCertificate && !made.madeAuthority) text += "  (a new server certificate for this machine's names and addresses)\n";
  text += "  Copy this file to every tablet; the game's serverCaFile setting names it:\n    " + files.caCert + "\n";
  text += "  Its SHA-256 fingerprint: " + Tls::Fingerprint(files.caCert) + "\n";
  // PORT stays a literal word here because the server is not yet listening. Serve replaces it once
  // the bound port is known.
  text += "  The game's server URL: https://<one of " + (names.empty() ? std::string("localhost") : names) + ">:PORT\n";
  return text;
}

int Serve(const Args& args, const std::string& dbPath) {
  ServerOptions options;
  options.dbPath = dbPath;
  options.port = 8613;
  options.log = LogLine;
  if (auto it = args.values.find("listen"); it != args.values.end()) {
    const std::string& listen = it->second;
    // Splitting at the last colon keeps an IPv6 address whole: "[::1]:8613" gives "[::1]" and
    // "8613", and the brackets are then removed.
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--listen wants ADDRESS:PORT, e.g. 127.0.0.1:8613");
    std::string host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = ParseInt(listen.substr(colon + 1), "the port");
    // Port 0 is allowed and lets the system pick a free one, which is why the lines printed later
    // ask the server for its port.
    if (port < 0 || port > 65535) throw UsageError("the port must be 0 to 65535");
    options.host = host;
    options.port = port;
  }
  if (auto it = args.values.find("max-per-address"); it != args.values.end()) {
    const int most = ParseInt(it->second, "--max-per-address");
    if (most < 1 || most > 10000) throw UsageError("--max-per-address must be 1 to 10000");
    options.limits.maxConnectionsPerAddress = most;
  }
  // The game refuses plain HTTP to anything but loopback, and passwords must not cross the
  // classroom's network readable, so beyond loopback there is no plain HTTP.
  bool tls = args.Has("tls") || args.values.count("tls-cert") || args.values.count("tls-key") ||
             !IsLoopbackHost(options.host);
  std::string tlsText;
  // Must run before Start, because it writes the certificate and key paths into the options. A
  // certificate problem therefore ends the command before anything listens.
  if (tls) tlsText = SetUpTls(args, dbPath, options);
  // Block the stop signals before any thread starts, so every thread inherits the mask and
  // the main thread alone takes them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::unique_ptr<SchoolServer> server = SchoolServer::Start(options);
  if (!server) return 1;
  // Tests and scripts read the bound port from this line.
  std::cout << "listening on " << options.host << ":" << server->Port() << std::endl;
  if (tls) {
    // Skips the ">:" and overwrites the four letters of PORT, so ">:PORT" becomes ">:8613" for
    // port 8613. The text for the school's own certificate has no such marker and stays as it is.
    if (size_t at = tlsText.find(">:PORT"); at != std::string::npos) tlsText.replace(at + 2, 4, std::to_string(server->Port()));
    std::cout << tlsText << std::flush;
  }
  int signal = 0;
  // The main thread sleeps here until Ctrl-C or a termination request. As the signals are blocked,
  // they do not kill the process, and Stop below gets its turn.
  sigwait(&stopSignals, &signal);
  LogLine("stopping");
  server->Stop();
  return 0;
}

int Run(const Args& args) {
  std::string dbPath = args.values.count("db") ? args.values.at("db") : DefaultDbPath();
  // Leaves before the database is opened below; the server receives the address through its
  // options.
  if (args.command == "serve") return Serve(args, dbPath);
  // A command that only reads must not leave an empty database behind a mistyped name.
  if (args.command == "report" && !IsPostgresAddress(dbPath) && !std::filesystem::exists(dbPath))
    throw std::runtime_error("there is no database " + dbPath + " (give --db FILE, or make one with add-school)");

  SchoolDb db(dbPath);
  const auto& v = args.values;
  if (args.command == "add-school") {
    db.AddSchool(v.at("name"));
    std::cout << "added school \"" << v.at("name") << "\"\n";
  } else if (args.command == "set-closing") {
    bool clear = args.Has("clear");
    bool times = v.count("start") || v.count("end");
    // Equal values mean both or neither: --clear together with a time is refused, and so is a
    // command with no instruction at all. A single time passes here and is caught below.
    if (clear == times) throw UsageError("set-closing needs either --start and --end, or --clear");
    if (clear) {
      db.ClearClosing(v.at("school"));
      std::cout << "no closing period for \"" << v.at("school") << "\"\n";
    } else {
      if (!v.count("start") || !v.count("end")) throw UsageError("set-closing needs both --start and --end");
      db.SetClosing(v.at("school"), v.at("start"), v.at("end"));
      std::cout << "closing period of \"" << v.at("school") << "\": " << v.at("start") << " to " << v.at("end") << "\n";
    }
  } else if (args.command == "add-student") {
    // Grade and number are parsed before the password is asked for, so a typing mistake there
    // shows up first.
    StudentRecord student{v.at("school"), v.at("name"), ParseInt(v.at("grade"), "the grade"),
                          ParseInt(v.at("number"), "the number")};
    std::string password = ReadPassword("Password: ");
    db.AddStudent(v.at("login"), password, student);
    std::cout << "added student \"" << v.at("login") << "\"\n";
  } else if (args.command == "set-guest") {
    std::string password = ReadPassword("Guest password: ");
    std::string school = v.count("school") ? v.at("school") : std::string();
    db.SetGuest(v.at("login"), password, school);
    std::cout << "guest account is \"" << v.at("login") << "\"" << (school.empty() ? "" : " of \"" + school + "\"") << "\n";
  } else if (args.command == "add-teacher" || args.command == "remove-teacher") {
    // Built from the address as well as the open database, and made only for the two teacher
    // commands.
    TeacherStore teachers(dbPath, db);
    if (args.command == "add-teacher") {
      std::string password = ReadPassword("Teacher's password: ");
      teachers.AddTeacher(v.at("school"), v.at("login"), password);
      std::cout << "added teacher \"" << v.at("login") << "\" of \"" << v.at("school") << "\"\n";
    } else {
      teachers.RemoveTeacher(v.at("login"));
      std::cout << "removed teacher \"" << v.at("login") << "\"\n";
    }
  } else if (args.command == "report") {
    std::vector<StudentReport> rows = db.Report(v.count("school") ? v.at("school") : std::string());
    std::cout << (args.Has("json") ? FormatReportJson(rows) : FormatReportTable(rows));
  }
  return 0;
}

} // namespace

int RunCli(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help is looked for before parsing, so it works after an incomplete command too. The bare
    // word counts only in first place, which leaves "add-school --name help" usable.
    if (arg == "--help" || arg == "-h" || (i == 1 && arg == "help")) {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    return Run(Parse(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "mossbrick-school-server: " << e.what() << "\n\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "mossbrick-school-server: " << e.what() << "\n";
    return 1;
  }
}

} // namespace MbServer
