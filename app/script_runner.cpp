/*
 * Plays a script of taps, drags, typing, waits and checks against the running program. Load turns
 * the text into steps and rejects bad ones before anything runs; BeforeFrame then has to be called
 * once per frame and carries the current step forward through Run. A step that needs more frames
 * returns Running and remembers its place in _phase, while checks finish at once and let the next
 * step start in the same frame. Pointer steps find their target through the lookup and TapPoint
 * methods, then inject mouse input for the event system to handle. The first failure is stored
 * with its step and line and ends the run.
 */
#include "app/script_runner.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/frame_stats.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/net/web_request.h"
#include "engine/physics/grid.h"
#include "engine/render/camera.h"
#include "engine/reflect/type_registry.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "framework/net/k_http_transport.h"

namespace Mossbrick {

using namespace Engine;

// Log lines shared between the sink, which appends, and expect-log, which searches. The runner
// owns them and the sink holds a weak pointer.
struct ScriptRunner::LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {

constexpr double kEpsilon = 1e-6;

bool Tokenize(const std::string& line, std::vector<std::string>& out, std::string* error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    if (line[i] == '#') break;
    std::string token;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          token.push_back(line[i + 1]);
          i += 2;
          continue;
        }
        if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        token.push_back(line[i++]);
      }
      if (!closed) {
        if (error) *error = "unclosed quote";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) token.push_back(line[i++]);
    }
    out.push_back(std::move(token));
  }
  return true;
}

// Accepts a string only when the number uses it up to the end, so "12px" fails, as do infinities
// and NaN. std::stod throws on text without a number and on overflow, which the catch turns into
// false. The output may have been written even when the result is false.
bool ToNumber(const std::string& s, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

// Splits at the first comma, so "1,2,3" is refused because "2,3" is not a number. The output is
// left alone on failure.
bool ParsePoint(const std::string& s, Vec2& out) {
  const auto comma = s.find(',');
  if (comma == std::string::npos) return false;
  double x, y;
  if (!ToNumber(s.substr(0, comma), x) || !ToNumber(s.substr(comma + 1), y)) return false;
  out = Vec2(static_cast<float>(x), static_cast<float>(y));
  return true;
}

// The least and greatest number of arguments, not counting the command itself, and the usage line
// shown when the count is wrong.
struct Arity {
  const char* name;
  int min;
  int max;
  const char* usage;
};
// Load accepts exactly these names. A new command needs an entry here and a branch in Run, and one
// with a time also needs its place in SecondsArgument.
const Arity kCommands[] = {
    {"wait", 1, 1, "wait SECONDS"},
    {"frames", 1, 1, "frames N"},
    {"tap", 1, 1, "tap PATH"},
    {"tap-field", 1, 1, "tap-field Type.Field"},
    {"tap-text", 1, 1, "tap-text TEXT"},
    {"tap-at", 2, 2, "tap-at X Y"},
    {"drag", 2, 3, "drag FROM TO [SECONDS]"},
    {"type", 1, 1, "type TEXT"},
    {"until-active", 2, 2, "until-active PATH SECONDS"},
    {"until-inactive", 2, 2, "until-inactive PATH SECONDS"},
    {"until-tappable", 2, 2, "until-tappable PATH SECONDS"},
    {"until-text", 3, 3, "until-text PATH TEXT SECONDS"},
    {"expect-active", 1, 1, "expect-active PATH"},
    {"expect-inactive", 1, 1, "expect-inactive PATH"},
    {"expect-text", 2, 2, "expect-text PATH TEXT"},
    {"expect-value", 2, 2, "expect-value Type.Field VALUE"},
    {"expect-cell", 2, 3, "expect-cell PATH X,Z [FACING]"},
    {"expect-log", 1, 1, "expect-log TEXT"},
    {"screenshot", 1, 1, "screenshot FILE"},
    {"stats-mark", 1, 1, "stats-mark LABEL"},
    {"quit", 0, 0, "quit"},
};

const Arity* FindCommand(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Which argument holds a time-out or a duration in seconds (-1: none).
int SecondsArgument(const std::string& cmd, std::size_t argc) {
  // Positions count from the first argument after the command: "until-text PATH TEXT 5" has its
  // seconds at 2.
  if (cmd == "wait") return 0;
  if (cmd == "until-active" || cmd == "until-inactive" || cmd == "until-tappable") return 1;
  if (cmd == "until-text") return 2;
  if (cmd == "drag" && argc == 3) return 2;
  return -1;
}

bool NetworkBusy() { return WebRequests::InFlight() > 0 || Kavo::KHttpTransport::ActiveCount() > 0; }

std::string ObjectLabel(SceneObject* o) { return o ? o->Path() : std::string("nothing"); }

// The object's own text goes before one found among its children, so both a plain label and a
// button with a label inside can be named.
Text* LabelOf(SceneObject* o) {
  if (auto* t = o->GetComponent<Text>()) return t;
  return o->GetComponentInChildren<Text>(false);
}

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Tries the text as stored, then without markup, then also without outer spaces. The wanted text
// is not changed, so markup in a script matches only the stored form.
bool TextMatches(const std::string& shown, const std::string& wanted) {
  return shown == wanted || StripRichText(shown) == wanted || Trimmed(StripRichText(shown)) == wanted;
}

bool IsWithin(SceneObject* o, SceneObject* ancestor) {
  for (; o; o = o->Parent())
    if (o == ancestor) return true;
  return false;
}

// The component a `Type.Field` names, and the field.
const Component* ResolveComponent(const std::string& typeName, std::string* error) {
  const TypeInfo* type = TypeRegistry::Find(typeName);
  if (!type) {
    if (error) *error = "no registered type " + typeName;
    return nullptr;
  }
  std::vector<Component*> all;
  World::ForEachObject(
      [&](SceneObject& o) {
        for (auto& c : o.Components()) {
          if (c->IsDestroyed()) continue;
          const TypeInfo* t = TypeRegistry::Of(*c);
          if (t && t->IsA(type)) all.push_back(c.get());
        }
        return true;
      },
      true);
  if (all.empty()) {
    if (error) *error = "no " + typeName + " in the loaded scenes";
    return nullptr;
  }
  if (all.size() == 1) return all.front();
  std::vector<Component*> active;
  for (Component* c : all)
    if (c->IsActiveAndEnabled()) active.push_back(c);
  if (active.size() == 1) return active.front();
  if (error)
    *error = std::to_string(active.empty() ? all.size() : active.size()) + " " + (active.empty() ? "inactive " : "active ") +
             typeName + " components; which one is meant is ambiguous";
  return nullptr;
}

// Cuts at the last dot, so the type name may contain dots itself. "Bag.items[2]" gives type Bag,
// field items and index 2; without brackets the index stays -1.
bool SplitField(const std::string& spec, std::string& type, std::string& field, int& index, std::string* error) {
  index = -1;
  const auto dot = spec.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= spec.size()) {
    if (error) *error = "'" + spec + "' is not Type.Field";
    return false;
  }
  type = spec.substr(0, dot);
  field = spec.substr(dot + 1);
  const auto bracket = field.find('[');
  if (bracket != std::string::npos) {
    if (field.back() != ']') {
      if (error) *error = "'" + spec + "': the index needs a closing ]";
      return false;
    }
    double i;
    // The length leaves out both brackets: for "items[2]" it is 8 - 5 - 2 = 1. Empty brackets give
    // an empty string, which ToNumber refuses.
    if (!ToNumber(field.substr(bracket + 1, field.size() - bracket - 2), i) || i < 0 || i != std::floor(i)) {
      if (error) *error = "'" + spec + "': the index must be a whole number";
      return false;
    }
    index = static_cast<int>(i);
    field = field.substr(0, bracket);
  }
  return true;
}

std::optional<Value> FieldValue(const std::string& spec, std::string* error) {
  std::string type, field;
  int index;
  if (!SplitField(spec, type, field, index, error)) return std::nullopt;
  const Component* c = ResolveComponent(type, error);
  if (!c) return std::nullopt;
  // The field is looked up on the component's actual type, so a base type's name in the script
  // still reaches fields of the derived class.
  const FieldInfo* f = TypeRegistry::Of(*c)->FindField(field);
  if (!f) {
    if (error) *error = type + " has no field " + field;
    return std::nullopt;
  }
  Value v = f->get(c);
  if (index >= 0) {
    const auto* list = v.TryGet<ValueList>();
    if (!list) {
      if (error) *error = spec + " is not a list";
      return std::nullopt;
    }
    if (index >= static_cast<int>(list->size())) {
      if (error) *error = spec + ": the list has " + std::to_string(list->size()) + " entries";
      return std::nullopt;
    }
    // Copied out because the list belongs to the local value v, which ends with this call.
    Value element = (*list)[static_cast<std::size_t>(index)];
    return element;
  }
  return v;
}

}  // namespace

ScriptRunner::ScriptRunner() : _log(std::make_shared<LogLines>()) {
  // The sink captures a weak pointer instead of the runner, so a message that arrives while the
  // runner is being destroyed finds either live lines or nothing.
  std::weak_ptr<LogLines> weak = _log;
  _sink = Log::AddSink([weak](LogLevel, const std::string& text) {
    if (auto lines = weak.lock()) {
      std::lock_guard lock(lines->mutex);
      lines->lines.push_back(text);
    }
  });
}

ScriptRunner::~ScriptRunner() { Log::RemoveSink(_sink); }

// Checks commands, argument counts and numbers up front, so a typing mistake near the end shows
// before the first step runs. Run depends on this: it reads its numbers again without testing
// whether they parse.
bool ScriptRunner::Load(const std::string& text, std::string* error) {
  _steps.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Scripts saved with Windows line ends leave a carriage return after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> tokens;
    std::string why;
    if (!Tokenize(line, tokens, &why)) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    // Blank lines and comments make no step, but they have been counted, so reported line numbers
    // agree with the script file.
    if (tokens.empty()) continue;
    Step step{number, tokens[0], std::vector<std::string>(tokens.begin() + 1, tokens.end())};
    const Arity* a = FindCommand(step.command);
    if (!a) {
      if (error) *error = "line " + std::to_string(number) + ": unknown command '" + step.command + "'";
      return false;
    }
    const int n = static_cast<int>(step.args.size());
    if (n < a->min || n > a->max) {
      if (error) *error = "line " + std::to_string(number) + ": usage: " + a->usage;
      return false;
    }
    const int secondsAt = SecondsArgument(step.command, step.args.size());
    double v;
    if (secondsAt >= 0 && (!ToNumber(step.args[secondsAt], v) || v < 0)) {
      if (error) *error = "line " + std::to_string(number) + ": '" + step.args[secondsAt] + "' is not a number of seconds";
      return false;
    }
    if (step.command == "frames" && (!ToNumber(step.args[0], v) || v < 0 || v != std::floor(v))) {
      if (error) *error = "line " + std::to_string(number) + ": '" + step.args[0] + "' is not a number of frames";
      return false;
    }
    // Run converts the cell and the facing to int, so fractions are refused here instead of being
    // cut off there.
    if (step.command == "expect-cell") {
      Vec2 cell;
      if (!ParsePoint(step.args[1], cell) || cell.x != std::floor(cell.x) || cell.y != std::floor(cell.y)) {
        if (error) *error = "line " + std::to_string(number) + ": expect-cell needs a cell of two whole numbers, X,Z";
        return false;
      }
      if (step.args.size() == 3 && (!ToNumber(step.args[2], v) || v < 0 || v > 3 || v != std::floor(v))) {
        if (error) *error = "line " + std::to_string(number) + ": a facing is a number of quarter turns, 0 to 3";
        return false;
      }
    }
    if (step.command == "tap-at") {
      double x = 0, y = 0;
      if (!ToNumber(step.args[0], x) || !ToNumber(step.args[1], y)) {
        if (error) *error = "line " + std::to_string(number) + ": tap-at needs two numbers";
        return false;
      }
      // Reference coordinates cover the screen exactly; a point beyond them taps nothing.
      if (x < 0 || y < 0 || x >= 1920 || y >= 1080) {
        if (error)
          *error = "line " + std::to_string(number) + ": tap-at " + step.args[0] + " " + step.args[1] +
                   " lies outside the screen (0 to 1920 across, 0 to 1080 down)";
        return false;
      }
    }
    _steps.push_back(std::move(step));
  }
  // Starting over from the first step lets one runner load another script after it has finished.
  _current = 0;
  _phase = 0;
  _finished = false;
  _failure.clear();
  return true;
}

// Stores the message with the step counted from 1 and returns Failed, so that callers can write
// "return Fail(...)". It does not end the run itself; BeforeFrame does so on seeing the status.
ScriptRunner::Status ScriptRunner::Fail(const std::string& why) {
  const Step& s = _steps[_current];
  _failure = "step " + std::to_string(_current + 1) + " (line " + std::to_string(s.line) + "): " + s.command + ": " + why;
  return Status::Failed;
}

// For a program that stops while steps remain. A script that has finished, failed or quit keeps
// its result, because _finished is tested first.
void ScriptRunner::EndOfRun() {
  if (_finished || _current >= _steps.size()) return;
  Fail("the run ended before this step finished");
  _finished = true;
}

// Returns true while the script needs further frames and false once it has finished, failed or
// quit.
bool ScriptRunner::BeforeFrame() {
  if (_finished) return false;
  // Steps that need no frame (checks) run back to back; the first that needs one waits for it.
  for (int guard = 0; guard < 100000; ++guard) {
    if (_current >= _steps.size()) {
      _finished = true;
      return false;
    }
    Step& step = _steps[_current];
    // The clock starts when a step is first run and is set again as long as _phase is 0. A step
    // that returns Running must therefore raise _phase, or its elapsed time would stay at zero and
    // it would not end.
    if (_phase == 0) {
      _stepStart = Time::UnscaledTime();
      _frameStart = Time::FrameCount();
    } else if (step.command.rfind("until-", 0) == 0 && NetworkBusy()) {
      // A time-out does not run down while an answer from the server is outstanding: frames that
      // draw nothing new are quick, and the answer takes real time however fast they run.
      _stepStart += Time::UnscaledDeltaTime();
    }
    const Status st = Run(step);
    if (st == Status::Failed) {
      _finished = true;
      return false;
    }
    if (st == Status::Running) return true;
    // The quit step reports Done after setting _finished, so it must be caught here before the
    // loop goes on to the next step.
    if (_finished) return false;  // quit
    ++_current;
    _phase = 0;
  }
  return true;
}

// Scales 1920 x 1080 reference coordinates, counted from the top left, to screen pixels counted
// from the bottom left. On a 1280 x 720 screen (960, 270) becomes (640, 720 - 180) = (640, 540).
Vec2 ScriptRunner::ReferenceToScreen(Vec2 r) {
  const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  return {r.x / 1920.0f * w, h - r.y / 1080.0f * h};
}

// Takes a bare name, a path from a root object, or Type#K with an optional child path. Inactive
// objects are found by name and path as well, so scripts can check that something is hidden. When
// several match, the one active object among them wins, and otherwise the script has to give a
// path.
SceneObject* ScriptRunner::FindObject(const std::string& spec, std::string* error) {
  std::vector<SceneObject*> found;
  const auto slash = spec.find('/');
  // Without a slash the position is npos, the largest value, so the comparison holds for a plain
  // Type#K. A # after the first slash belongs to a child's name.
  if (const auto hash = spec.find('#'); hash != std::string::npos && hash < slash) {
    // `Type#K` or `Type#K/child/path`.
    SceneObject* nth = FindNth(spec.substr(0, slash), error);
    if (!nth || slash == std::string::npos) return nth;
    SceneObject* child = nth->FindChild(spec.substr(slash + 1));
    if (!child && error) *error = "no object " + spec;
    return child;
  }
  if (slash != std::string::npos) {
    const std::string root = spec.substr(0, slash), rest = spec.substr(slash + 1);
    // Both scenes are searched, since objects that outlive a scene change stand in the persistent
    // one. Roots may share a name, so each one that has the child adds a candidate.
    for (Scene* scene : {&World::EngineScene(), &World::PersistentScene()})
      for (const auto& r : scene->Roots())
        if (r->Name() == root && !r->IsDestroyPending())
          if (SceneObject* o = r->FindChild(rest)) found.push_back(o);
  } else {
    World::ForEachObject(
        [&](SceneObject& o) {
          if (o.Name() == spec && !o.IsDestroyPending()) found.push_back(&o);
          return true;
        },
        true);
  }
  if (found.empty()) {
    if (error) *error = "no object " + spec;
    return nullptr;
  }
  if (found.size() > 1) {
    std::vector<SceneObject*> active;
    for (SceneObject* o : found)
      if (o->ActiveInHierarchy()) active.push_back(o);
    if (active.size() == 1) return active.front();
    if (error) *error = std::to_string(found.size()) + " objects are called " + spec + "; give a path";
    return nullptr;
  }
  return found.front();
}

// K counts from 0 over active objects, so Button#2 is the third. The number depends on what is
// active at that moment and can shift when a window opens.
SceneObject* ScriptRunner::FindNth(const std::string& spec, std::string* error) {
  const auto hash = spec.rfind('#');
  const std::string typeName = spec.substr(0, hash);
  double k = -1;
  if (!ToNumber(spec.substr(hash + 1), k) || k < 0 || k != std::floor(k)) {
    if (error) *error = "'" + spec + "': the number after # must be a whole number from 0";
    return nullptr;
  }
  const TypeInfo* type = TypeRegistry::Find(typeName);
  if (!type) {
    if (error) *error = "no registered type " + typeName;
    return nullptr;
  }
  // Active objects in hierarchy order; an object counts once however many such components it has.
  std::vector<SceneObject*> found;
  World::ForEachObject(
      [&](SceneObject& o) {
        if (o.IsDestroyPending() || !o.ActiveInHierarchy()) return true;
        for (auto& c : o.Components()) {
          const TypeInfo* t = c->IsDestroyed() ? nullptr : TypeRegistry::Of(*c);
          if (t && t->IsA(type)) {
            // Added once and then left, so that an object with two matching components does not
            // move the numbers of those after it.
            found.push_back(&o);
            break;
          }
        }
        return true;
      },
      false);
  const auto index = static_cast<std::size_t>(k);
  if (index >= found.size()) {
    if (error) *error = spec + ": there are " + std::to_string(found.size()) + " active objects with " + typeName;
    return nullptr;
  }
  return found[index];
}

// Turns a floor cell into the screen point of its centre. It does not ask whether an interface
// element lies over that point, unlike TapPoint.
bool ScriptRunner::CellPoint(const std::string& spec, Vec2& point, std::string* why) {
  Vec2 cell;
  if (!ParsePoint(spec, cell) || cell.x != std::floor(cell.x) || cell.y != std::floor(cell.y)) {
    if (why) *why = "'cell:" + spec + "' needs two whole numbers, cell:X,Z";
    return false;
  }
  Grid* grid = World::FindObjectOfType<Grid>();
  if (!grid) {
    if (why) *why = "no active floor grid";
    return false;
  }
  // The camera the game turns pointer positions into rays with; the main camera without one.
  Camera* camera = nullptr;
  // A failed lookup is no error here, because the main camera takes over, so its message is thrown
  // away.
  std::string ignored;
  if (auto v = FieldValue("KSceneManager._cam", &ignored))
    if (auto* c = v->TryGet<Ref<Component>>()) camera = dynamic_cast<Camera*>(c->Get());
  if (!camera) camera = Camera::Main();
  if (!camera) {
    if (why) *why = "no camera to find the cell on screen";
    return false;
  }
  // The script's second number goes into the grid's y, although the script calls it Z; expect-cell
  // reads it back the same way.
  const Vec3 world = grid->GetCellCenterWorld(Vec3Int(static_cast<int>(cell.x), static_cast<int>(cell.y), 0));
  const Vec3 screen = camera->WorldToScreenPoint(world);
  point = Vec2(screen);
  // The depth is tested as well as the edges, since a point behind the camera can still project to
  // a position within the screen.
  if (screen.z <= 0 || point.x < 0 || point.y < 0 || point.x >= Screen::Width() || point.y >= Screen::Height()) {
    if (why) *why = "cell " + spec + " is off the screen";
    return false;
  }
  return true;
}

// A reference to an object gives that object, and one to a component gives its owner. An empty
// reference drops through both branches to the message at the end, while a field of another kind
// is refused at once.
SceneObject* ScriptRunner::ResolveField(const std::string& spec, std::string* error) {
  auto v = FieldValue(spec, error);
  if (!v) return nullptr;
  if (auto* o = v->TryGet<Ref<SceneObject>>()) {
    if (SceneObject* obj = o->Get()) return obj;
  } else if (auto* c = v->TryGet<Ref<Component>>()) {
    if (Component* comp = c->Get()) return comp->Owner();
  } else {
    if (error) *error = spec + " is not a reference field";
    return nullptr;
  }
  if (error) *error = spec + " is empty";
  return nullptr;
}

// Finds the centre of an interface element and makes sure a tap there would reach it. The tests
// run from hidden through off-screen to covered, so the reason given is the first that applies.
// Whether a control is interactable is not tested here; callers that care ask separately.
bool ScriptRunner::TapPoint(SceneObject* o, Vec2& point, std::string* why) {
  // Placements must reflect the layout groups before the element's centre is taken.
  LayoutRebuilder::RebuildAll();
  if (!o->ActiveInHierarchy()) {
    if (why) *why = o->Path() + " is hidden (inactive)";
    return false;
  }
  auto* rt = dynamic_cast<RectTransform*>(o->GetTransform());
  if (!rt) {
    if (why) *why = o->Path() + " is not an interface element";
    return false;
  }
  const Camera* camera = nullptr;
  // The nearest enabled canvas decides which camera the rectangle is projected with. Without such
  // a canvas the camera stays null.
  for (SceneObject* p = o; p; p = p->Parent())
    if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled()) {
      camera = c->EventCamera();
      break;
    }
  const Vec4 r = rt->ScreenRect(camera);
  point = Vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
  if (point.x < 0 || point.y < 0 || point.x >= Screen::Width() || point.y >= Screen::Height()) {
    if (why) *why = o->Path() + " is off the screen";
    return false;
  }
  const auto hits = EventSystem::Current().RaycastAll(point);
  if (hits.empty()) {
    if (why) *why = o->Path() + " does not catch the pointer there (hidden, transparent to raycasts or blocked)";
    return false;
  }
  SceneObject* top = hits.front().gameObject.Get();
  // The topmost hit may be a child, such as a button's label, or a parent that catches the pointer
  // for the element. Any other object in front would take the tap.
  if (!IsWithin(top, o) && !IsWithin(o, top)) {
    if (why) *why = o->Path() + " is covered by " + ObjectLabel(top);
    return false;
  }
  return true;
}

// Tries a reference point "X,Y" first, then "cell:", then "field:", and last an object name or
// path. For points and cells the object stays null, so callers must rely on the returned point.
bool ScriptRunner::ResolveTarget(const std::string& spec, SceneObject*& object, Vec2& point, bool needTappable,
                                 std::string* why) {
  object = nullptr;
  if (ParsePoint(spec, point)) {
    point = ReferenceToScreen(point);
    return true;
  }
  if (spec.rfind("cell:", 0) == 0) return CellPoint(spec.substr(5), point, why);
  if (spec.rfind("field:", 0) == 0)
    object = ResolveField(spec.substr(6), why);
  else
    object = FindObject(spec, why);
  if (!object) return false;
  // The end of a drag need not catch the pointer, so its centre is used even when something lies
  // over it.
  if (!needTappable) {
    auto* rt = dynamic_cast<RectTransform*>(object->GetTransform());
    if (!rt) {
      if (why) *why = object->Path() + " is not an interface element";
      return false;
    }
    const Vec4 r = rt->ScreenRect();
    point = Vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    return true;
  }
  return TapPoint(object, point, why);
}

// Called once per frame for the current step until it returns something other than Running. _phase
// tells a branch how far it got, and _from, _to and _dragFrames carry a gesture's data from one
// frame to the next.
ScriptRunner::Status ScriptRunner::Run(Step& s) {
  const std::string& cmd = s.command;
  const auto& a = s.args;
  const double elapsed = Time::UnscaledTime() - _stepStart;
  auto seconds = [&](std::size_t i) {
    double v = 0;
    ToNumber(a[i], v);
    return v;
  };
  std::string why;

  if (cmd == "wait") {
    // The first call lets at least one frame pass for a positive time and raises _phase, so the
    // start time stays fixed. A wait of 0 is done at once.
    if (_phase++ == 0 && seconds(0) > 0) return Status::Running;
    return elapsed + kEpsilon >= seconds(0) ? Status::Done : Status::Running;
  }
  if (cmd == "frames") {
    ++_phase;
    // "frames 3" begun at frame 10 is done at frame 13, and "frames 0" takes no frame.
    return Time::FrameCount() - _frameStart >= static_cast<long long>(seconds(0)) ? Status::Done : Status::Running;
  }
  if (cmd == "quit") {
    _finished = true;
    return Status::Done;
  }
  if (cmd == "tap" || cmd == "tap-field" || cmd == "tap-text" || cmd == "tap-at") {
    // Move, press and release go out in three successive frames, so the interface sees the pointer
    // arrive before the button changes. The fourth call reports Done, and the next step begins in
    // that same frame. The point is fixed in the first phase and does not follow a target that
    // moves.
    if (_phase == 0) {
      SceneObject* target = nullptr;
      if (cmd == "tap-at") {
        _from = ReferenceToScreen(Vec2(static_cast<float>(seconds(0)), static_cast<float>(seconds(1))));
      } else if (cmd == "tap-text") {
        std::vector<Selectable*> candidates;
        for (Selectable* sel : World::FindObjectsOfType<Selectable>()) {
          if (!sel->IsActiveAndEnabled() || !sel->IsInteractable()) continue;
          Text* label = LabelOf(sel->Owner());
          if (label && TextMatches(label->text, a[0])) candidates.push_back(sel);
        }
        if (candidates.empty()) return Fail("no active, interactable element reads \"" + a[0] + "\"");
        std::string firstWhy;
        // Several elements may read the same, for example one under a popup and one in it. The
        // first that can be tapped is taken; if none can, the first candidate's reason is
        // reported.
        for (Selectable* sel : candidates) {
          std::string w;
          if (TapPoint(sel->Owner(), _from, &w)) {
            target = sel->Owner();
            break;
          }
          if (firstWhy.empty()) firstWhy = w;
        }
        if (!target) return Fail(firstWhy);
      } else {
        if (cmd == "tap" && a[0].rfind("cell:", 0) == 0) {
          if (!CellPoint(a[0].substr(5), _from, &why)) return Fail(why);
        } else {
          target = cmd == "tap" ? FindObject(a[0], &why) : ResolveField(a[0], &why);
          if (!target) return Fail(why);
          if (!TapPoint(target, _from, &why)) return Fail(why);
        }
      }
      Input::InjectMouseMove(_from);
      _phase = 1;
      return Status::Running;
    }
    if (_phase == 1) {
      Input::InjectMouseButton(0, true, _from);
      _phase = 2;
      return Status::Running;
    }
    if (_phase == 2) {
      Input::InjectMouseButton(0, false, _from);
      _phase = 3;
      return Status::Running;
    }
    return Status::Done;
  }
  if (cmd == "type") {
    // Committed text, as the platform's text input (an IME included) hands it to the focused field.
    if (_phase == 0) {
      bool focused = false;
      for (InputField* field : World::FindObjectsOfType<InputField>())
        if (field->IsActiveAndEnabled() && field->IsFocused()) focused = true;
      // Without this test the text would go nowhere and the script would fail later, at a step
      // that has nothing to do with the cause.
      if (!focused) return Fail("no input field is focused (tap one first)");
      Input::InjectText(a[0]);
      _phase = 1;
      return Status::Running;
    }
    return Status::Done;
  }
  if (cmd == "drag") {
    if (_phase == 0) {
      SceneObject* o = nullptr;
      if (!ResolveTarget(a[0], o, _from, true, &why)) return Fail("from " + a[0] + ": " + why);
      if (!ResolveTarget(a[1], o, _to, false, &why)) return Fail("to " + a[1] + ": " + why);
      const double duration = a.size() == 3 ? seconds(2) : 0.5;
      // A frame length of zero would make the division below meaningless, so a sixtieth of a
      // second stands in for it.
      const double dt = Time::UnscaledDeltaTime() > 0 ? Time::UnscaledDeltaTime() : 1.0 / 60.0;
      // The duration becomes a number of moves fixed at the start: 0.5 s at 60 frames a second
      // gives 30. At least two are made, so that even a drag of 0 seconds passes through a point
      // between its ends.
      _dragFrames = std::max(2, static_cast<int>(std::lround(duration / dt)));
      Input::InjectMouseMove(_from);
      _phase = 1;
      return Status::Running;
    }
    if (_phase == 1) {
      Input::InjectMouseButton(0, true, _from);
      _phase = 2;
      return Status::Running;
    }
    const int k = _phase - 1;  // 1.._dragFrames
    if (k <= _dragFrames) {
      // Runs from 1/_dragFrames up to exactly 1, so the last move lands on _to. The release
      // follows one frame later, after the target has seen the pointer over it.
      const float t = static_cast<float>(k) / static_cast<float>(_dragFrames);
      Input::InjectMouseMove(_from + (_to - _from) * t);
      ++_phase;
      return Status::Running;
    }
    if (k == _dragFrames + 1) {
      Input::InjectMouseButton(0, false, _to);
      ++_phase;
      return Status::Running;
    }
    return Status::Done;
  }
  if (cmd == "until-active" || cmd == "until-inactive" || cmd == "until-tappable" || cmd == "until-text") {
    const double timeout = seconds(a.size() - 1);
    // Looked up again in each frame, because the object may not exist yet or may be replaced while
    // the step waits.
    SceneObject* o = a[0].rfind("field:", 0) == 0 ? ResolveField(a[0].substr(6), &why) : FindObject(a[0], &why);
    bool ok = false;
    if (cmd == "until-active") {
      ok = o && o->ActiveInHierarchy();
      if (o) why = a[0] + " is still inactive";
    } else if (cmd == "until-inactive") {
      // An object that cannot be found counts as inactive, so a window that is destroyed on
      // closing satisfies the wait.
      ok = !o || !o->ActiveInHierarchy();
      why = a[0] + " is still active";
    } else if (cmd == "until-tappable") {
      Vec2 p;
      if (o) {
        ok = TapPoint(o, p, &why);
        if (ok)
          if (auto* sel = o->GetComponent<Selectable>(); sel && !sel->IsInteractable()) {
            ok = false;
            why = a[0] + " is not interactable";
          }
      }
    } else {
      Text* label = o ? LabelOf(o) : nullptr;
      ok = label && TextMatches(label->text, a[1]);
      if (o) why = label ? a[0] + " reads \"" + label->text + "\"" : a[0] + " has no text";
    }
    if (ok) return Status::Done;
    ++_phase;
    // Asking for _phase above 1 gives the condition a second try one frame later, even with a
    // time-out of 0. The message carries the reason from the latest try.
    if (elapsed + kEpsilon >= timeout && _phase > 1) return Fail("timed out after " + a.back() + " s: " + why);
    return Status::Running;
  }
  if (cmd == "expect-active" || cmd == "expect-inactive") {
    SceneObject* o = a[0].rfind("field:", 0) == 0 ? ResolveField(a[0].substr(6), &why) : FindObject(a[0], &why);
    if (cmd == "expect-active") {
      if (!o) return Fail(why);
      return o->ActiveInHierarchy() ? Status::Done : Fail(a[0] + " is inactive");
    }
    if (!o) return Status::Done;  // gone counts as inactive
    return o->ActiveInHierarchy() ? Fail(a[0] + " is active") : Status::Done;
  }
  if (cmd == "expect-text") {
    SceneObject* o = a[0].rfind("field:", 0) == 0 ? ResolveField(a[0].substr(6), &why) : FindObject(a[0], &why);
    if (!o) return Fail(why);
    Text* label = LabelOf(o);
    if (!label) return Fail(a[0] + " has no text");
    if (!TextMatches(label->text, a[1])) return Fail(a[0] + " reads \"" + label->text + "\", expected \"" + a[1] + "\"");
    return Status::Done;
  }
  if (cmd == "expect-value") {
    auto v = FieldValue(a[0], &why);
    if (!v) return Fail(why);
    const std::string shown = v->Kind() == ValueKind::String ? v->AsString() : v->ToString();
    double x, y;
    // Numbers may differ by one part in ten thousand, or by 0.0001 when the expected value is
    // below 1 in size: an expected 200 accepts 199.98 to 200.02. This also lets "3" match "3.0".
    // Other values must be equal as text.
    if (ToNumber(shown, x) && ToNumber(a[1], y) && std::abs(x - y) <= 1e-4 * std::max(1.0, std::abs(y)))
      return Status::Done;
    if (shown == a[1]) return Status::Done;
    return Fail(a[0] + " is " + shown + ", expected " + a[1]);
  }
  if (cmd == "expect-cell") {
    // Where a piece of the house stands and which way it faces, as the floor grid sees it.
    SceneObject* o = FindObject(a[0], &why);
    if (!o) return Fail(why);
    if (!o->ActiveInHierarchy()) return Fail(a[0] + " is inactive");
    Grid* grid = World::FindObjectOfType<Grid>();
    if (!grid) return Fail("no active floor grid");
    Vec2 wanted;
    ParsePoint(a[1], wanted);
    const Vec3Int c = grid->WorldToCell(o->GetTransform()->Position());
    const std::string at = std::to_string(c.x) + "," + std::to_string(c.y);
    if (c.x != static_cast<int>(wanted.x) || c.y != static_cast<int>(wanted.y))
      return Fail(o->Path() + " stands on cell " + at + ", expected " + a[1]);
    if (a.size() == 3) {
      const int yaw = static_cast<int>(std::lround(o->GetTransform()->EulerAngles().y)) % 360;
      // Rounds to the nearest quarter turn, with 360 added first so that negative angles work: -90
      // gives 315 / 90 = 3, 44 gives 449 / 90 = 4, which wraps to 0, and 45 gives 450 / 90 = 5,
      // which wraps to 1.
      const int facing = ((yaw + 360 + 45) / 90) % 4;
      if (facing != static_cast<int>(seconds(2)))
        return Fail(o->Path() + " faces " + std::to_string(facing) + " quarter turns (" + std::to_string(yaw) + " degrees), expected " +
                    a[2]);
    }
    return Status::Done;
  }
  if (cmd == "expect-log") {
    // The lines reach back to the runner's construction, so a message from before this step, or
    // from before Load, also satisfies the check.
    std::lock_guard lock(_log->mutex);
    for (const auto& l : _log->lines)
      if (l.find(a[0]) != std::string::npos) return Status::Done;
    return Fail("no log line contains \"" + a[0] + "\"");
  }
  if (cmd == "stats-mark") {
    FrameStats::Mark(a[0]);
    return Status::Done;
  }
  if (cmd == "screenshot") {
    if (_phase == 0) {
      // The request needs a rendered frame to be served, so the step gives one up before later
      // steps can change the screen.
      Renderer::RequestScreenshot(a[0]);
      _phase = 1;
      return Status::Running;
    }
    return Status::Done;
  }
  // Reached only by a command that stands in kCommands but has no branch above.
  return Fail("unknown command");
}

}  // namespace Mossbrick
