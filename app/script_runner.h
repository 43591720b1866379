#pragma once
// Drives the running game from a plain-text script, one command per line, by injecting pointer
// input exactly as a child's finger would (never by calling handlers), and checks what the
// screen shows. Commands and their arguments are described in docs/command-line.md. The first
// failing step stops the run with "step N (line L): what failed".
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/math/math.h"

namespace Mossbrick {

class ScriptRunner {
 public:
  ScriptRunner();
  ~ScriptRunner();

  // Parses a script; false with `error` ("line L: ...") for a malformed one.
  bool Load(const std::string& text, std::string* error);
  // Runs the current steps for the frame that is about to be stepped; false once the script has
  // ended (every step passed, a step failed, or quit).
  bool BeforeFrame();
  // The run ended before the script did (the frame limit, the window closed).
  void EndOfRun();

  bool Finished() const { return _finished; }
  bool Failed() const { return !_failure.empty(); }
  const std::string& Failure() const { return _failure; }
  int StepCount() const { return static_cast<int>(_steps.size()); }

  // Resolution shared with tests: a PATH or unique name (inactive objects included), a
  // `Type.Field[i]` reference field, or a PATH / field:FIELD / X,Y target.
  static Engine::SceneObject* FindObject(const std::string& pathOrName, std::string* error);
  static Engine::SceneObject* ResolveField(const std::string& field, std::string* error);
  // `Type#K`: the K-th (from 0) active object carrying a component of that registered type, in
  // hierarchy order.
  static Engine::SceneObject* FindNth(const std::string& spec, std::string* error);
  // "X,Z": the screen point of the centre of floor cell (X, Z) as the game's camera shows it.
  static bool CellPoint(const std::string& cell, Engine::Vec2& point, std::string* why);
  // Reference-resolution coordinates (1920 x 1080, origin top left) to screen pixels.
  static Engine::Vec2 ReferenceToScreen(Engine::Vec2 reference);
  // Whether a tap at the element's centre would reach it: active, on screen and not covered.
  static bool TapPoint(Engine::SceneObject* object, Engine::Vec2& point, std::string* why);

 private:
  struct Step {
    int line = 0;
    std::string command;
    std::vector<std::string> args;
  };
  enum class Status { Running, Done, Failed };
  Status Run(Step& step);
  Status Fail(const std::string& why);
  bool ResolveTarget(const std::string& spec, Engine::SceneObject*& object, Engine::Vec2& point, bool needTappable,
                     std::string* why);

  std::vector<Step> _steps;
  std::size_t _current = 0;
  int _phase = 0;
  double _stepStart = 0;
  long long _frameStart = 0;
  Engine::Vec2 _from{0}, _to{0};
  int _dragFrames = 0;
  bool _finished = false;
  std::string _failure;
  struct LogLines;
  std::shared_ptr<LogLines> _log;
  int _sink = 0;
};

}  // namespace Mossbrick
