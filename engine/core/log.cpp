/*
 * Routes each log line to standard error and to the installed sinks, and lets a capture object
 * record lines for later queries. All of it shares one lazily built state behind a mutex. A
 * capture registers itself as an ordinary sink, so it sees what `Write` hands to every sink, while
 * muting is a counter that touches only the console. Each capture keeps its lines under its own
 * lock.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace Engine {

namespace {
struct LogState {
  std::mutex mutex;
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
  int muteCount = 0;
  bool console = true;
  LogLevel minimum = LogLevel::Info;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  std::string line(text);
  // Sinks are copied under the lock and called after it is released, so a sink may itself write a
  // line or add and remove sinks without deadlocking on this mutex.
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(s.mutex);
    // Mute, console switch and minimum level filter only standard error; sinks still receive an
    // Info line when the minimum is Error.
    if (s.console && s.muteCount == 0 && level >= s.minimum) {
      std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
    }
    sinks.reserve(s.sinks.size());
    for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
  }
  for (auto& sink : sinks) sink(level, line);
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Log::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

void Log::SetConsoleEnabled(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.console = enabled;
}

void Log::SetConsoleMinimumLevel(LogLevel level) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.minimum = level;
}

struct LogCapture::Impl {
  std::mutex mutex;
  std::vector<Line> lines;
};

LogCapture::LogCapture(bool muteConsole) : _muted(muteConsole), _impl(std::make_shared<Impl>()) {
  // The sink holds its own share of the storage, because a `Write` that has already copied the
  // sink can still call it after the capture is destroyed.
  auto impl = _impl;
  _sink = Log::AddSink([impl](LogLevel level, const std::string& text) {
    std::lock_guard lock(impl->mutex);
    impl->lines.push_back({level, text});
  });
  if (_muted) {
    std::lock_guard lock(State().mutex);
    // A count rather than a flag, so nested captures keep the console muted until the last one
    // ends.
    ++State().muteCount;
  }
}

LogCapture::~LogCapture() {
  Log::RemoveSink(_sink);
  if (_muted) {
    std::lock_guard lock(State().mutex);
    --State().muteCount;
  }
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->lines;
}

bool LogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(_impl->mutex);
  for (auto& l : _impl->lines)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(_impl->mutex);
  for (auto& l : _impl->lines)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

int LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(_impl->mutex);
  int n = 0;
  for (auto& l : _impl->lines) n += l.level == level;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(_impl->mutex);
  _impl->lines.clear();
}

}  // namespace Engine
