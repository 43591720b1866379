#pragma once
// PNG files written and read a band of rows at a time, so that a picture the size of the screen
// is never held whole beside the screen itself: a screenshot is encoded straight from the
// device's rows, and a picture read for display is handed over row by row to whatever makes it
// the size it is shown at.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Engine {

class PngStream {
 public:
  // Fills rows y .. y + count - 1 (RGBA8, width * 4 bytes each, top to bottom) into `rgba`;
  // false stops the writing.
  using RowSource = std::function<bool(int y, int count, std::uint8_t* rgba)>;
  // Told the picture's size before its first row; false stops the reading.
  using SizeSink = std::function<bool(int width, int height)>;
  // Each row in order, as RGBA8.
  using RowSink = std::function<void(int y, const std::uint8_t* rgba)>;

  // How many rows a band holds at most.
  static constexpr int kBandRows = 32;

  // Writes a width x height RGBA picture to `file`, asking `rows` for a band at a time. Every
  // write is checked and the file is synced before this returns true; on failure `error` says
  // why and the file may be left cut off (callers write under a temporary name).
  static bool Write(const std::filesystem::path& file, int width, int height, const RowSource& rows,
                    std::string* error = nullptr);

  // Reads a PNG file row by row, converting any colour type and depth to RGBA8. An interlaced
  // file cannot be read a row at a time: it is refused with `interlaced` set (when given), so
  // that the caller can decode it whole instead.
  static bool Read(const std::filesystem::path& file, const SizeSink& size, const RowSink& row,
                   std::string* error = nullptr, bool* interlaced = nullptr);

  // The same, a row at a time as the reader's user asks for them.
  class Reader {
   public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // False (and `error` filled) when the file cannot be read; `interlaced` as for Read.
    bool Open(const std::filesystem::path& file, std::string* error = nullptr, bool* interlaced = nullptr);
    int Width() const { return _width; }
    int Height() const { return _height; }
    // The next row (RGBA8, Width() * 4 bytes) into `rgba`; false past the last row or when the
    // file turns out damaged (Error() says why).
    bool NextRow(std::uint8_t* rgba);
    const std::string& Error() const { return _error; }

   private:
    struct State;
    std::unique_ptr<State> _state;
    int _width = 0, _height = 0, _row = 0;
    std::string _error;
  };
};

}  // namespace Engine
