/*
 * Gives whole-file reads and writes over POSIX descriptors, and an open file object for binary or
 * line-based text work. The whole-file writers go through one atomic replace helper and the
 * readers through one read loop, and the task versions move to a worker before calling them. An
 * open binary file holds an exclusive lock on its descriptor: reading works on a copy taken at
 * opening, while writing gathers bytes in memory until Flush or Close. Open text files use
 * standard streams and take no lock. System call failures become KFileError with the text for
 * errno, so errno must still be intact when the error is built.
 */
#include "framework/assets/k_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/core/paths.h"
#include "framework/core/k_main_thread.h"

namespace Kavo {
namespace {

// Reads errno when called, so cleanup that may change errno has to save it first and put it back.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw KFileError(what + " '" + path + "': " + std::strerror(errno));
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped: of 10 bytes
// with 4 accepted, the next round offers the last 6. A call interrupted by a signal is simply
// repeated.
void WriteFully(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Writes to a temporary file in the same folder, flushes it to disk and renames it over the
// target, then flushes the folder so the rename itself survives a power cut.
void WriteAtomically(const std::string& path, const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  // A bare name such as "a.txt" has no parent path, and the folder is also opened below, so "."
  // stands in for it.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static std::atomic<unsigned> s_counter{0};
  // The process id keeps processes apart and the counter keeps calls within one process apart. The
  // first write in process 42 to "save/a.bin" uses "save/.a.bin.tmp42-0". It lies beside the
  // target because rename cannot cross file systems.
  const std::string temp = (folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                                      std::to_string(s_counter++)))
                               .string();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("Cannot create", path);
  try {
    WriteFully(fd, data, size, path);
    // The data must be on disk before the rename; otherwise a crash could leave the new name
    // pointing at incomplete contents.
    if (::fsync(fd) != 0) Fail("Cannot flush", path);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    // Only the temporary file has been touched so far, so the target still has its old contents.
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail("Cannot replace", path);
  }
  // The new file is already in place here, so a folder that cannot be opened is not treated as a
  // failed write.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Reads until read returns 0 instead of asking for the size first. An empty file gives an empty
// vector.
std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open", path);
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      Fail("Cannot read", path);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

KFile::~KFile() { Dispose(); }

std::unique_ptr<KFile> KFile::OpenBinary(const std::string& filename, bool read) {
  if (read && !Exists(filename)) return nullptr;
  int fd = ::open(filename.c_str(), read ? (O_RDWR | O_CLOEXEC) : (O_RDWR | O_CREAT | O_CLOEXEC), 0644);
  if (fd < 0) Fail("Cannot open", filename);
  // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to this open
  // descriptor, so a second OpenBinary in the same process is refused as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<KFile> f(new KFile());
  f->_fullname = filename;
  f->_fd = fd;
  if (read) {
    // This opens the path a second time, which our own lock does not block, since flock only
    // affects those who also call flock.
    f->_readBytes = ReadWhole(filename);
    f->_binary_reader = std::make_unique<KBinaryReader>(f->_readBytes);
  } else {
    // Truncate only once the lock is ours, so another opener's file is never emptied.
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      Fail("Cannot truncate", filename);
    }
    f->_binary_writer = std::make_unique<KBinaryWriter>();
  }
  return f;
}

std::unique_ptr<KFile> KFile::OpenText(const std::string& filename, bool read) {
  // The name is taken relative to the data folder, whereas OpenBinary uses its path as given.
  const std::string full = Engine::Paths::DataDir().string() + "/" + filename;
  if (read && !Exists(full)) return nullptr;
  std::unique_ptr<KFile> f(new KFile());
  f->_fullname = full;
  if (read) {
    f->_text_reader = std::make_unique<std::ifstream>(full, std::ios::binary);
    if (!*f->_text_reader) Fail("Cannot open", full);
  } else {
    f->_text_writer = std::make_unique<std::ofstream>(full, std::ios::binary | std::ios::trunc);
    if (!*f->_text_writer) Fail("Cannot create", full);
  }
  return f;
}

void KFile::WriteLine(std::string_view text) {
  if (!_text_writer) return;
  *_text_writer << text << '\n';
  if (!*_text_writer) throw KFileError("Cannot write '" + _fullname + "'");
}

std::optional<std::string> KFile::ReadLine() {
  if (!_text_reader) return std::nullopt;
  std::string line;
  if (!std::getline(*_text_reader, line)) return std::nullopt;
  // Lines ending in "\r\n" lose the "\r" too, so "a\r\n" gives "a". A blank line gives an empty
  // string, which differs from the nullopt at the end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Engine::Task<void> KFile::WriteLineAsync(std::string text, bool main_thread) {
  // The write happens on the thread running the coroutine; unlike the whole-file tasks, there is
  // no switch to a worker.
  WriteLine(text);
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
}

Engine::Task<std::string> KFile::ReadLineAsync(bool main_thread) {
  // A blank line also gives "", so a caller that must recognise the end needs ReadLine.
  std::string line = ReadLine().value_or("");
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
  co_return line;
}

// Appends only what was added since the last flush: with 100 bytes flushed and 150 held, it seeks
// to 100 and writes 50. Earlier bytes are not written again.
void KFile::Flush() {
  if (!_binary_writer || _fd < 0) return;
  const auto& bytes = _binary_writer->Bytes();
  if (bytes.size() > _flushed) {
    if (::lseek(_fd, static_cast<off_t>(_flushed), SEEK_SET) < 0) Fail("Cannot seek", _fullname);
    WriteFully(_fd, bytes.data() + _flushed, bytes.size() - _flushed, _fullname);
    // Moved on only after a full write, so a flush after a failed one starts again from the same
    // offset.
    _flushed = bytes.size();
  }
}

// Each part is reset as it is closed, so a second call finds nothing left to do.
void KFile::Close() {
  if (_text_writer) {
    _text_writer->close();
    _text_writer.reset();
  }
  if (_text_reader) {
    _text_reader->close();
    _text_reader.reset();
  }
  if (_binary_writer) {
    try {
      Flush();
    } catch (...) {
      // Writer and descriptor go before the rethrow, so a later Dispose does not try the failed
      // flush again and the lock is released.
      _binary_writer.reset();
      ::close(_fd);
      _fd = -1;
      throw;
    }
    if (_fd >= 0) ::fsync(_fd);
    _binary_writer.reset();
  }
  if (_binary_reader) {
    // The reader was built over _readBytes, so it goes before the bytes are cleared.
    _binary_reader.reset();
    _readBytes.clear();
  }
  if (_fd >= 0) {
    ::close(_fd);  // also releases the lock
    _fd = -1;
  }
}

void KFile::Dispose() {
  if (disposedValue) return;
  // Set before closing, so the destructor does nothing after an explicit Dispose. Close alone
  // leaves the flag false.
  disposedValue = true;
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; Close() reports the failure to callers that call it directly.
  }
}

// Directories give false, and so does any path that stat cannot reach.
bool KFile::Exists(const std::string& filename) {
  struct stat st{};
  return ::stat(filename.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void KFile::WriteAllText(const std::string& filepath, std::string_view text) {
  WriteAtomically(filepath, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string KFile::ReadAllText(const std::string& filepath) {
  auto bytes = ReadWhole(filepath);
  std::size_t skip = 0;
  // A UTF-8 byte-order mark is not part of the text.
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) skip = 3;
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

void KFile::WriteAllBytes(const std::string& filepath, std::span<const std::uint8_t> bytes) {
  WriteAtomically(filepath, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> KFile::ReadAllBytes(const std::string& filepath) { return ReadWhole(filepath); }

Engine::Task<void> KFile::WriteAllTextAsync(std::string filepath, std::string text, bool main_thread) {
  // Parameters are held by value, so they stay valid after the caller's own strings are gone. An
  // exception in the write skips the main-thread step below.
  co_await Engine::SwitchToWorker{};
  WriteAllText(filepath, text);
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
}

Engine::Task<std::optional<std::string>> KFile::ReadAllTextAsync(std::string filepath, bool main_thread) {
  // Checked before the switch; a file that vanishes afterwards makes the read throw instead of
  // giving nullopt.
  if (!Exists(filepath)) co_return std::nullopt;
  co_await Engine::SwitchToWorker{};
  std::string text = ReadAllText(filepath);
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
  co_return text;
}

Engine::Task<void> KFile::WriteAllBytesAsync(std::string filepath, std::vector<std::uint8_t> bytes, bool main_thread) {
  co_await Engine::SwitchToWorker{};
  WriteAllBytes(filepath, bytes);
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
}

Engine::Task<std::optional<std::vector<std::uint8_t>>> KFile::ReadAllBytesAsync(std::string filepath, bool main_thread) {
  if (!Exists(filepath)) co_return std::nullopt;
  co_await Engine::SwitchToWorker{};
  auto bytes = ReadAllBytes(filepath);
  if (main_thread) {
    WaitForMainThread toMain;
    KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
    co_await toMainAwaiter;
  }
  co_return bytes;
}

void KFile::WriteAllBinaryDatas(const std::string& filename, const BinaryWriterFn& fun_writer) {
  const KBinaryFormatter formatter = KSerialization::MakeBinaryFormatter();
  KBinaryWriter stream;
  // The callback finishes in memory before the file is touched, so an exception from it leaves the
  // old file unchanged.
  fun_writer(formatter, stream);
  WriteAllBytes(filename, stream.Bytes());
}

bool KFile::ReadAllBinaryDatas(const std::string& filename, const BinaryReaderFn& fun_reader) {
  const auto bytes = ReadAllBytes(filename);
  const KBinaryFormatter formatter = KSerialization::MakeBinaryFormatter();
  KBinaryReader stream(bytes);
  fun_reader(formatter, stream);
  // Failures arrive as exceptions, so the result is true whenever the call returns.
  return true;
}

}  // namespace Kavo
