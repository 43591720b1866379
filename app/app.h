#pragma once
// The mossbrick executable: the command line, the school-server connection, the choice of back
// end, the start scene and the main loop (paced to the clock, or a fixed step in headless runs),
// the script runner and the final screenshot. Options of the parts put together here are added
// through `App::AddOption`, usually from static registration objects in their own sources.
#include <map>
#include <string>
#include <vector>

namespace Mossbrick {

struct AppOptions {
  bool headless = false;
  long long frames = -1;  // stop after this many frames; -1 runs until quit
  double dt = 1.0 / 60.0;  // fixed step of a headless run
  bool fast = false;       // headless: do not sleep between frames
  std::string script;
  std::string screenshot;
  std::string stats;  // per-frame timings for the frame benchmarks
  bool wholeFrames = false;       // draw every frame whole instead of only what changed
  bool checkIncremental = false;  // compare each frame drawn from its changes with a whole redraw
  std::string resources;
  std::string dataDir;
  int width = 1920;
  int height = 1080;
  // Values of options added by other modules, by name without the dashes ("config").
  std::map<std::string, std::string> extra;
  // Flags added by other modules that were given (no value).
  std::vector<std::string> flags;
  bool Has(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& fallback = "") const;
};

class App {
 public:
  struct Option {
    std::string name;       // "config" for --config
    std::string valueName;  // "FILE"; empty for a flag
    std::string help;
  };
  // Adds an option to the command line (and to --help); its value lands in AppOptions::extra.
  static void AddOption(Option option);

  // Parses the command line; false with `error` set (or `showHelp`) when the run should not start.
  static bool ParseCommandLine(const std::vector<std::string>& args, AppOptions& options, std::string* error,
                               bool* showHelp);
  static std::string Help();
  // The whole program; returns the process exit code.
  static int Main(int argc, char** argv);
};

// For a source file's options: `static Mossbrick::AppOptionRegistration s_option({"name", "VALUE", "help"});`
struct AppOptionRegistration {
  explicit AppOptionRegistration(App::Option option) { App::AddOption(std::move(option)); }
};

}  // namespace Mossbrick
