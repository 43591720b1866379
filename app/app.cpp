/*
 * Turns the command line into settings, brings up the school-server connection, the platform and
 * the engine in that order, then steps the world once per pass of a loop until a quit, the script,
 * a frame limit or a failure ends it. Options of other modules register themselves during static
 * initialisation, so parsing and the help text both see them. Main folds the outcome into one exit
 * code: 2 for a command line, resource folder or script that cannot be used, 1 for a failed start
 * or run. The screenshot and the timing report are taken before the world is torn down, since both
 * go through the renderer.
 */
#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/embedded_server.h"
#include "app/frame_stats.h"
#include "app/game_setup.h"
#include "app/heap_trim.h"
#include "app/script_runner.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/net/web_request.h"
#include "engine/platform/fonts.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_graph.h"
#include "framework/net/k_http_transport.h"

namespace Mossbrick {

using namespace Engine;

namespace {
// A function-local static is built on first use. Registration objects in other sources may run
// before this file's own statics, and the order between sources is unspecified, so a plain global
// could be used before its construction.
std::vector<App::Option>& ExtraOptions() {
  static std::vector<App::Option> options;
  return options;
}

// The school-server connection's options (embedded_server.h).
AppOptionRegistration s_configOption({"config", "FILE", "settings of the school-server connection (default assets/config/mossbrick.json)"});
AppOptionRegistration s_serverOption({"server-url", "URL", "school server to use instead of the embedded one (https, or http to loopback)"});
AppOptionRegistration s_serverCaOption({"server-ca-file", "FILE", "certificate authority (PEM) to verify the school server against instead of the system's"});
AppOptionRegistration s_deepLinkOption({"deep-link", "URL", "deep-link address whose uuid query value is the session identifier"});

// Named at error level, and in a window also in a message box, before quitting.
void FailedStart(const std::string& why, bool headless) {
  Log::Error("mossbrick could not start: " + why);
  if (!headless) ShowStartupError("Mossbrick", "게임을 시작할 수 없어요.\n\n" + why);
}

// The whole text must be a number: std::stod stops at the first character it cannot use, so "5x"
// gives used 1 against a size of 2 and is refused. Text with no number, or one out of range, makes
// it throw, which becomes false. After a false result, out may already have been overwritten.
bool ParseNumber(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}
}  // namespace

// Looks in both places because ParseCommandLine files an option with a value under extra and a
// bare flag under flags; the built-in options are in neither.
bool AppOptions::Has(const std::string& name) const {
  return extra.count(name) || std::find(flags.begin(), flags.end(), name) != flags.end();
}
// The fallback applies when the option was not given; one given with an empty value returns that
// empty text.
std::string AppOptions::Get(const std::string& name, const std::string& fallback) const {
  auto it = extra.find(name);
  return it == extra.end() ? fallback : it->second;
}

void App::AddOption(Option option) { ExtraOptions().push_back(std::move(option)); }

std::string App::Help() {
  std::ostringstream h;
  h << "Usage: mossbrick [options]\n"
       "\n"
       "Starts the game in a window, or headless (no display, SDL's software renderer into a\n"
       "1920 x 1080 off-screen surface; input only from a script).\n"
       "\n"
       "Options:\n"
       "  --headless             run without a window\n"
       "  --frames N             stop after N frames\n"
       "  --dt SECONDS           fixed frame step of a headless run (default 1/60)\n"
       "  --fast                 headless: run frames back to back instead of keeping pace with the clock\n"
       "  --script FILE          drive the game with a script of taps, waits and checks; the exit code\n"
       "                         is 0 when every step passed, 1 otherwise\n"
       "  --screenshot FILE      write a PNG of the last frame when the run ends\n"
       "  --stats FILE           write each frame's time (update, 3D view, interface, present), the time\n"
       "                         to the first frame and the peak resident memory to FILE\n"
       "  --whole-frames         draw every frame whole (the software renderer otherwise draws only what\n"
       "                         changed since the last frame)\n"
       "  --check-incremental    compare every frame drawn from its changes with a whole redraw (and, in\n"
       "                         a window, with what was handed to it); the first that differs ends\n"
       "                         the run with exit code 1\n"
       "  --resources DIR        an asset root searched before the built-in one (DIR/Resources/...)\n"
       "  --data-dir DIR         where stored settings and local data are kept\n"
       "  --window WIDTHxHEIGHT  size of the window (or of the headless screen); default 1920x1080\n";
  for (const auto& o : ExtraOptions()) {
    std::string left = "--" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
    // Two spaces of indent, 22 characters and one space put the help text in the same column as
    // the built-in options above. "--config FILE" has 13 characters and gains 9 spaces; a longer
    // name is left alone, because resize would cut it off.
    if (left.size() < 22) left.resize(22, ' ');
    h << "  " << left << " " << o.help << "\n";
  }
  h << "  --help                 show this text\n";
  return h.str();
}

// Reads left to right and stops at the first problem, so the options may be partly filled when it
// returns false. Help also returns false, at once and without an error text; the caller tells the
// two apart by showHelp. A repeated option with a value keeps the last one.
bool App::ParseCommandLine(const std::vector<std::string>& args, AppOptions& o, std::string* error, bool* showHelp) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, even one starting with dashes, and moves i
    // past it so that the loop does not read it as an option. The reference a stays bound to the
    // option's own name, which the error text for added options relies on.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      if (showHelp) *showHelp = true;
      return false;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--frames") {
      double n = 0;
      // The comparison with the truncated value refuses fractions: 2.5 becomes 2 and differs,
      // while "1e3" passes as 1000.
      if (!value(v) || !ParseNumber(v, n) || n < 1 || n != static_cast<long long>(n))
        return fail("--frames needs a whole number of frames, 1 or more");
      o.frames = static_cast<long long>(n);
    } else if (a == "--dt") {
      double d = 0;
      if (!value(v) || !ParseNumber(v, d) || d <= 0 || d > 1) return fail("--dt needs a step in seconds, above 0 and at most 1");
      o.dt = d;
    } else if (a == "--script") {
      if (!value(o.script)) return fail("--script needs a file");
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return fail("--screenshot needs a file");
    } else if (a == "--stats") {
      if (!value(o.stats)) return fail("--stats needs a file");
    } else if (a == "--whole-frames") {
      o.wholeFrames = true;
    } else if (a == "--check-incremental") {
      o.checkIncremental = true;
    } else if (a == "--resources") {
      if (!value(o.resources)) return fail("--resources needs a folder");
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return fail("--data-dir needs a folder");
    } else if (a == "--window") {
      int w = 0, h = 0;
      char x = 0, rest = 0;
      // Exactly three conversions must succeed. "1280x720" gives three, "1280x" only two, and
      // "1280x720p" four, because the last %c picks up the trailing letter.
      if (!value(v) || std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 ||
          h < 64 || w > 16384 || h > 16384)
        return fail("--window needs WIDTHxHEIGHT, such as 1280x720");
      o.width = w;
      o.height = h;
    } else {
      bool known = false;
      // Reached after the built-in names have been tried, so an added option with a built-in name
      // would not be seen here.
      for (const auto& opt : ExtraOptions()) {
        if (a != "--" + opt.name) continue;
        known = true;
        if (opt.valueName.empty()) {
          o.flags.push_back(opt.name);
        } else {
          if (!value(v)) return fail(a + " needs " + opt.valueName);
          o.extra[opt.name] = v;
        }
      }
      if (!known) return fail("unknown option " + a);
    }
  }
  return true;
}

int App::Main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  // Taken before anything else so that the first-frame time and the times of the script's marks
  // include the whole start-up.
  const auto mainStart = Clock::now();
  AppOptions options;
  std::string error;
  bool help = false;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, &error, &help)) {
    if (help) {
      std::cout << Help();
      return 0;
    }
    std::cerr << "mossbrick: " << error << "\n\n" << Help();
    return 2;
  }

  // What the command line names must exist before anything starts.
  if (!options.resources.empty()) {
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false instead of
    // throwing.
    if (!std::filesystem::is_directory(options.resources, ec)) {
      std::cerr << "mossbrick: --resources " << options.resources << " is not a folder (missing or not a directory)\n";
      return 2;
    }
    Paths::SetOverlayRoot(options.resources);
  }
  ScriptRunner runner;
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    if (!in) {
      std::cerr << "mossbrick: cannot read the script " << options.script << " (missing or unreadable)\n";
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The script is loaded before the server, the window or the engine starts, so one that is
    // refused ends the run with code 2 and nothing to undo.
    if (!runner.Load(ss.str(), &error)) {
      std::cerr << "mossbrick: " << options.script << ": " << error << "\n";
      return 2;
    }
  }
  // Must come before MbAppSetup, which puts the embedded server's database in the data folder.
  if (!options.dataDir.empty()) Paths::SetDataDir(options.dataDir);
  // The build leaves run copies of the first screen's large pictures beside the executable.
  std::error_code noExecutable;
  // Where the link cannot be read, this step is skipped and the start goes on without the copies.
  if (const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable); !noExecutable)
    ImageIO::UseRunCopies(Paths::ResourcesRoot(), executable.parent_path() / "pictures");
  // The first screen's pictures are decoded while the school server and the window start.
  ImageIO::Prefetch(StartScenePictures(options));
  // The initialiser is positional: settings file, server URL, deep link, certificate file. All
  // four are strings, so swapping two would still compile. The final true holds back the embedded
  // server's database work until MbAppFirstFrameDrawn is called in the loop below.
  if (!Kavo::Mossbrick::MbAppSetup({options.Get("config"), options.Get("server-url"), options.Get("deep-link"),
                                    options.Get("server-ca-file"), true},
                                   &error)) {
    FailedStart(error, options.headless);
    return 1;
  }

  FrameStats stats;
  if (!options.stats.empty() && !stats.Open(options.stats, &error, mainStart)) {
    std::cerr << "mossbrick: " << error << "\n";
    return 1;
  }

  auto platform = options.headless ? CreateHeadlessPlatform(options.width, options.height)
                                   : CreateWindowPlatform(WindowOptions{options.width, options.height, "Mossbrick", true});
  if (!platform) {
    std::cerr << "mossbrick: could not start the " << (options.headless ? "headless renderer" : "window")
              << (options.headless ? "" : " (no display? try --headless)") << "\n";
    return 1;
  }
  // From here on an early return has to uninstall the platform, as the failed StartGame below
  // does.
  Platform::Install(std::move(platform));
  Input::Install();
  EventSystem::Install();
  Renderer::Install();
  Renderer::SetIncremental(!options.wholeFrames);
  Renderer::SetCheckIncremental(options.checkIncremental);
  UiGraph::Install();
  SceneFiles::Install();

  if (!StartGame(options)) {
    std::cerr << "mossbrick: the start scene could not be built\n";
    Platform::Uninstall();
    return 1;
  }

  auto last = Clock::now();
  // The planned end of the current frame, used for pacing; last serves to measure a window's frame
  // step.
  auto next = last;
  long long frame = 0;
  const bool scripted = !options.script.empty();
  // The start-up benchmark watches standard output for this line.
  const bool markFirstFrame = std::getenv("MB_STARTUP_MARK") != nullptr;
  double firstFrameMs = 0;
  bool mismatch = false;
  bool sceneFailed = false;
  while (!World::QuitRequested()) {
    if (scripted && !runner.BeforeFrame()) break;
    float dt;
    if (options.headless) {
      // Game time in a headless run does not depend on the clock: 60 frames at the default step
      // are one game second, with or without --fast.
      dt = static_cast<float>(options.dt);
    } else {
      const auto now = Clock::now();
      // Nothing has been drawn before frame 0, so the time since last would be close to zero; a
      // nominal sixtieth of a second stands in for it.
      dt = frame == 0 ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
      last = now;
    }
    // Started after the script's turn, so neither that nor the sleep at the end of a pass counts
    // in the frame's recorded time.
    const auto stepStart = Clock::now();
    World::Step(dt);
    if (!World::FailedSceneLoad().empty()) {
      // The splash hands over to the main scene this way: without it there is nothing to play,
      // so the run stops as a failed start does instead of showing an empty screen.
      const std::string why = "the scene '" + World::FailedSceneLoad() + "' could not be loaded (see the errors above)";
      Log::Error("mossbrick cannot go on: " + why);
      if (!options.headless) ShowStartupError("Mossbrick", "게임을 시작할 수 없어요.\n\n" + why);
      sceneFailed = true;
      break;
    }
    // Asked every frame because the database opens in the background and can fail well after
    // MbAppSetup succeeded. Without the wait argument, a database still opening counts as usable.
    if (!Kavo::Mossbrick::MbEmbeddedServerUsable(&error)) {
      FailedStart(error, options.headless);
      sceneFailed = true;
      break;
    }
    if (options.checkIncremental && Renderer::LastStats().mismatchedPixels > 0) {
      std::cerr << "mossbrick: frame " << frame << " drawn from its changes differs from a whole redraw in "
                << Renderer::LastStats().mismatchedPixels << " pixels\n";
      mismatch = true;
      break;
    }
    if (options.checkIncremental && Renderer::LastStats().unpresentedPixels > 0) {
      std::cerr << "mossbrick: frame " << frame << " handed to the window differs from the frame drawn in "
                << Renderer::LastStats().unpresentedPixels << " pixels\n";
      mismatch = true;
      break;
    }
    // Runs before the frame's time is read below, so its cost is part of the recorded total.
    HeapTrim::AfterFrame(frame);
    if (stats.IsOpen())
      stats.Record(frame, std::chrono::duration<double, std::milli>(Clock::now() - stepStart).count(),
                   Renderer::LastStats());
    if (frame == 0) {
      firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - mainStart).count();
      ImageIO::DropPrefetched();
      // Releases the database opening and password hashes held back at setup; without this call
      // they would wait for the first request.
      Kavo::Mossbrick::MbAppFirstFrameDrawn();
      if (markFirstFrame) {
        // std::endl flushes, so a process reading through a pipe gets the line at once.
        std::cout << "first frame drawn" << std::endl;
      }
    }
    ++frame;
    // By now frame is the number of frames drawn: with --frames 3 the run ends after frames 0, 1
    // and 2. The default of -1 fails the first test and sets no limit.
    if (options.frames > 0 && frame >= options.frames) break;
    if (options.headless && !options.fast) {
      // Counted from the previous deadline rather than from now, so a late frame is caught up:
      // past deadlines make sleep_until return at once until the run is back on schedule.
      next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.dt));
      std::this_thread::sleep_until(next);
    } else if (options.headless && (WebRequests::InFlight() > 0 || Kavo::KHttpTransport::ActiveCount() > 0)) {
      // Waits for an answer count in game seconds; while one is outstanding a fast run keeps
      // pace with the clock, so a frame that draws nothing new cannot run a time-out down in a
      // moment.
      std::this_thread::sleep_until(stepStart +
                                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.dt)));
    } else if (!options.headless) {
      // A window draws at most 60 frames a second; a frame that ran late is not made up for.
      next = std::max(next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0)),
                      Clock::now() - std::chrono::milliseconds(50));
      // The deadline can lag the clock by at most 50 ms. After a stall of half a second, about
      // three frames follow without a sleep instead of a burst of nearly thirty.
      std::this_thread::sleep_until(next);
    }
  }
  // A run that ended before the embedded server's database was open still ends as a failed start
  // when it cannot be used.
  if (!sceneFailed && !Kavo::Mossbrick::MbEmbeddedServerUsable(&error, true)) {
    // The check above waited for the database to open or fail; it is skipped after an earlier
    // failure, so that one is not reported over.
    FailedStart(error, options.headless);
    sceneFailed = true;
  }
  if (scripted && !runner.Finished()) runner.EndOfRun();

  // Later steps can only raise this to 1, so no success hides an earlier failure.
  int code = mismatch || sceneFailed ? 1 : 0;
  if (!options.screenshot.empty() && !Renderer::CaptureNow(options.screenshot)) code = 1;
  if (stats.IsOpen()) {
    // The run's peak is read before the copy measured for the report adds a full-screen picture
    // of its own.
    const long peak = FrameStats::PeakResidentKiB();
    stats.Finish(firstFrameMs, Renderer::MeasureFullScreenCopy(), peak);
  }
  World::Quit();
  if (scripted) {
    if (runner.Failed()) {
      std::cerr << runner.Failure() << "\n";
      code = 1;
    } else {
      // The code is left as it is: a script that passed still ends with 1 after a mismatch or a
      // failed screenshot.
      std::cerr << "script passed (" << runner.StepCount() << " steps)\n";
    }
  }
  World::Reset();
  // After the quit's last signal has been answered.
  Kavo::Mossbrick::MbAppShutdown();
  Platform::Uninstall();
  FontRaster::CloseAll();
  return code;
}

}  // namespace Mossbrick
