#pragma once
// The engine's log: lines at information, warning and error level, written to standard error and
// to any sinks that are installed (tests capture lines through `LogCapture`). Thread-safe.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  static void Write(LogLevel level, std::string_view text);
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }

  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Standard error output can be muted (tests that expect many errors stay readable).
  static void SetConsoleEnabled(bool enabled);
  static void SetConsoleMinimumLevel(LogLevel level);
  static const char* LevelName(LogLevel level);
};

// Collects every log line written while it lives.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  explicit LogCapture(bool muteConsole = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Lines() const;
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  int Count(LogLevel level) const;
  void Clear();

 private:
  int _sink;
  bool _muted;
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

}  // namespace Engine
