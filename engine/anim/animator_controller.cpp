/*
 * Turns JSON text into a checked controller that an animator can play without testing its links
 * again. The loader at the end reads a file whole and hands it to FromJson, which reads the states
 * with their tracks and events, then the transitions, then the default state. This order matters
 * because transitions and the default are checked against the finished state list. A broken rule
 * throws, so no half-built controller is returned.
 */
#include "engine/anim/animator_controller.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/resources/resources.h"

namespace Engine {

using nlohmann::json;

namespace {

// A single number fills all three axes, so "scale" tracks can say 2 instead of [2, 2, 2]. A
// missing key gives the fallback, while an array of another size is an error.
Vec3 ReadVec3(const json& j, const char* key, Vec3 fallback) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (v.is_number()) return Vec3(v.get<float>());
  if (!v.is_array() || v.size() != 3) throw std::runtime_error(std::string("'") + key + "' must be a number or [x, y, z]");
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

ClipTrack ReadTrack(const json& t) {
  static const std::pair<const char*, ClipTrack::Kind> kinds[] = {{"move", ClipTrack::Kind::Move},
                                                                  {"bob", ClipTrack::Kind::Bob},
                                                                  {"turn", ClipTrack::Kind::Turn},
                                                                  {"scale", ClipTrack::Kind::Scale},
                                                                  {"alpha", ClipTrack::Kind::Alpha}};
  const std::string kind = t.value("kind", "");
  ClipTrack track;
  bool known = false;
  for (auto& [name, k] : kinds)
    if (kind == name) {
      track.kind = k;
      known = true;
    }
  if (!known) throw std::runtime_error("unknown track kind '" + kind + "' (move, bob, turn, scale, alpha)");
  // The neutral start depends on the kind: a scale factor of 0 would flatten the object, while 0
  // is no change for an offset or an angle.
  const Vec3 identity = track.kind == ClipTrack::Kind::Scale ? Vec3(1) : Vec3(0);
  track.from = ReadVec3(t, "from", identity);
  // A track that gives only "from" holds that value for the whole clip.
  track.to = ReadVec3(t, "to", track.from);
  track.axis = ReadVec3(t, "axis", Vec3(0, 1, 0));
  track.amplitude = t.value("amplitude", 0.0f);
  track.cycles = t.value("cycles", 1.0f);
  if (track.kind == ClipTrack::Kind::Alpha) {
    // Alpha takes "from" and "to" as plain numbers and defaults to 1, fully opaque, not to the 0
    // that ReadVec3 was given above.
    track.fromAlpha = t.value("from", 1.0f);
    track.toAlpha = t.value("to", track.fromAlpha);
  }
  return track;
}

Value ReadArgument(const json& a) {
  if (a.is_boolean()) return Value(a.get<bool>());
  // Must come before is_number, which is also true for integers: 3 becomes an int64 and 3.0 a
  // double.
  if (a.is_number_integer()) return Value(a.get<std::int64_t>());
  if (a.is_number()) return Value(a.get<double>());
  if (a.is_string()) return Value(a.get<std::string>());
  throw std::runtime_error("an event argument must be a boolean, a number or a text");
}

}  // namespace

const AnimState* AnimatorController::FindState(const std::string& stateName) const {
  // The result points into states, so it holds only until that vector changes. Callers must handle
  // null for an unknown name.
  for (auto& s : states)
    if (s.name == stateName) return &s;
  return nullptr;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const std::string& text) {
  // With exceptions turned off, bad text gives a discarded value, which the next line turns into
  // an error.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error("not valid JSON");
  if (!doc.is_object() || doc.value("type", "") != kAssetType) throw AssetKindMismatch("not an animator controller");
  auto c = std::make_shared<AnimatorController>();
  try {
    c->name = doc.value("name", "");
    for (const json& s : doc.at("states")) {
      AnimState state;
      state.name = s.at("name").get<std::string>();
      state.speed = s.value("speed", 1.0f);
      const json clip = s.value("clip", json::object());
      state.clip.name = clip.value("name", state.name);
      state.clip.length = clip.value("length", 1.0f);
      state.clip.loop = clip.value("loop", true);
      // Animator divides by the length to get the normalised time and to count loop passes, so
      // zero must not get through.
      if (!(state.clip.length > 0)) throw std::runtime_error("state '" + state.name + "': the clip length must be above 0");
      for (const json& t : clip.value("tracks", json::array())) state.clip.tracks.push_back(ReadTrack(t));
      for (const json& e : clip.value("events", json::array())) {
        ClipEvent ev;
        ev.time = e.value("time", 0.0f);
        ev.function = e.at("function").get<std::string>();
        if (e.contains("argument")) ev.argument = ReadArgument(e.at("argument"));
        state.clip.events.push_back(std::move(ev));
      }
      // FindState returns the first match, so a second state of the same name could never be
      // reached.
      if (c->FindState(state.name)) throw std::runtime_error("state '" + state.name + "' is there twice");
      c->states.push_back(std::move(state));
    }
    for (const json& t : doc.value("transitions", json::array())) {
      AnimTransition tr;
      // Without "from" a transition can start in any state. exitTime counts only when the trigger
      // is empty.
      tr.from = t.value("from", "Any");
      tr.to = t.at("to").get<std::string>();
      tr.trigger = t.value("trigger", "");
      tr.exitTime = t.value("exitTime", 1.0f);
      if (!c->FindState(tr.to)) throw std::runtime_error("a transition goes to the unknown state '" + tr.to + "'");
      if (tr.from != "Any" && !c->FindState(tr.from))
        throw std::runtime_error("a transition comes from the unknown state '" + tr.from + "'");
      c->transitions.push_back(std::move(tr));
    }
  } catch (const json::exception& e) {
    // Only errors of the JSON library, such as a missing key or a wrong type, are reworded here;
    // the checks above throw std::runtime_error, which passes through with its own message.
    throw std::runtime_error(std::string("malformed animator controller: ") + e.what());
  }
  if (c->states.empty()) throw std::runtime_error("an animator controller needs at least one state");
  c->defaultState = doc.value("defaultState", c->states.front().name);
  if (!c->FindState(c->defaultState)) throw std::runtime_error("the default state '" + c->defaultState + "' is unknown");
  return c;
}

namespace {
AssetLoaderRegistration s_loader(
    AnimatorController::kAssetType, {".json", ".controller"},
    [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Asset> {
      std::ifstream in(file, std::ios::binary);
      std::stringstream buf;
      // A file that cannot be opened leaves the buffer empty, and FromJson then reports it as
      // invalid JSON.
      buf << in.rdbuf();
      return AnimatorController::FromJson(buf.str());
    },
    {.workerSafe = true});
}  // namespace

}  // namespace Engine
