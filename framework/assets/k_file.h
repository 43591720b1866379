#pragma once
// KFile: the framework's small file layer. Whole-file reads and writes of text and bytes (also as
// tasks that do the file work on a worker and may continue on the main thread), whole-file binary
// object storage through a serializer callback, and an open file with a binary or text reader or
// writer that is closed as a unit. Writes that replace a file land atomically: a temporary file
// beside it is written, flushed to disk and renamed over it, so a crash never leaves half a file.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/task.h"
#include "framework/core/k_binary_io.h"
#include "framework/core/k_serialization.h"

namespace Kavo {

// A file operation that failed (missing file or folder, no rights, disk full).
class KFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KFile {
 public:
  ~KFile();
  KFile(const KFile&) = delete;
  KFile& operator=(const KFile&) = delete;

  std::string _fullname;
  // Binary writer over the open file; its bytes reach the file on Close (or Flush).
  std::unique_ptr<KBinaryWriter> _binary_writer;
  // Binary reader over the whole file, read when it was opened.
  std::unique_ptr<KBinaryReader> _binary_reader;

  // ---- open files ------------------------------------------------------------------------------
  // read: null when the file does not exist; otherwise a binary reader over it. !read: the file
  // is created or truncated at once and a binary writer attached. The file is locked against
  // other openers while it is open; a file another opener holds gives null.
  static std::unique_ptr<KFile> OpenBinary(const std::string& filename, bool read);
  // A text file in the persistent data folder: read opens a line reader (null for a missing file),
  // !read creates or truncates the file and attaches a line writer.
  static std::unique_ptr<KFile> OpenText(const std::string& filename, bool read);

  virtual std::ofstream* StreamWriter() const { return _text_writer.get(); }
  virtual std::ifstream* StreamReader() const { return _text_reader.get(); }
  virtual KBinaryWriter* BinaryWriter() const { return _binary_writer.get(); }
  virtual KBinaryReader* BinaryReader() const { return _binary_reader.get(); }
  // The file descriptor under the binary writer or reader (-1 when closed or a text file).
  virtual int Stream() const { return _fd; }

  void WriteLine(std::string_view text);
  // The next line, or none without a reader or at the end.
  std::optional<std::string> ReadLine();
  Engine::Task<void> WriteLineAsync(std::string text, bool main_thread);
  // The next line ("" without a reader or at the end).
  Engine::Task<std::string> ReadLineAsync(bool main_thread);
  // Writes the binary writer's bytes to the file so far (Close does it too).
  void Flush();
  void Close();
  void Dispose();
  bool IsDisposed() const { return disposedValue; }

  // ---- whole files ------------------------------------------------------------------------------
  static bool Exists(const std::string& filename);
  static void WriteAllText(const std::string& filepath, std::string_view text);
  static std::string ReadAllText(const std::string& filepath);
  static void WriteAllBytes(const std::string& filepath, std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> ReadAllBytes(const std::string& filepath);

  static Engine::Task<void> WriteAllTextAsync(std::string filepath, std::string text, bool main_thread);
  // None at once when the file does not exist.
  static Engine::Task<std::optional<std::string>> ReadAllTextAsync(std::string filepath, bool main_thread);
  static Engine::Task<void> WriteAllBytesAsync(std::string filepath, std::vector<std::uint8_t> bytes, bool main_thread);
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> ReadAllBytesAsync(std::string filepath, bool main_thread);

  using BinaryWriterFn = std::function<void(const KBinaryFormatter&, KBinaryWriter&)>;
  using BinaryReaderFn = std::function<void(const KBinaryFormatter&, KBinaryReader&)>;
  // Runs the writer into memory, then writes the whole stream to the file (atomically).
  static void WriteAllBinaryDatas(const std::string& filename, const BinaryWriterFn& fun_writer);
  // Reads the whole file (a missing file throws KFileError) and hands it to the reader.
  static bool ReadAllBinaryDatas(const std::string& filename, const BinaryReaderFn& fun_reader);

 private:
  KFile() = default;
  std::unique_ptr<std::ofstream> _text_writer;
  std::unique_ptr<std::ifstream> _text_reader;
  std::vector<std::uint8_t> _readBytes;
  int _fd = -1;
  std::size_t _flushed = 0;
  bool disposedValue = false;
};

}  // namespace Kavo
