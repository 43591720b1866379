/*
 * Writes RGBA8 pictures as PNG through libpng and reads PNG files back as RGBA8 rows. Writing
 * pulls bands from the caller's row source through Encode into a buffer in Context, which goes to
 * the file descriptor whenever it fills and once more at the end. Reading goes through Reader:
 * Open checks the signature and sets up the conversions, then NextRow decodes one row per call;
 * Read is a loop over those two. A libpng error lands in the setjmp of the helper then running,
 * which returns false, and the message waits in Context for the caller to report.
 */
#include "engine/platform/png_stream.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Engine {

namespace {

// libpng reports errors by a long jump back to the function that set it up, so everything it
// may jump over is plain data kept here, and the functions that call into it hold no objects
// with destructors.
struct Context {
  char message[200] = "";
  int fd = -1;
  int writeError = 0;
  unsigned char buffer[64 * 1024];
  std::size_t used = 0;
  std::FILE* in = nullptr;
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* c = static_cast<Context*>(png_get_error_ptr(png));
  // Keeps the first message, so a later error during the same run does not hide the cause.
  if (c && !c->message[0]) std::snprintf(c->message, sizeof c->message, "%s", message ? message : "PNG error");
  // libpng requires that an error handler not return; this resumes at the setjmp of the active
  // helper.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool FlushBuffer(Context& c) {
  std::size_t done = 0;
  while (done < c.used) {
    const ssize_t n = ::write(c.fd, c.buffer + done, c.used - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk; otherwise the loop would spin without
    // progress.
    if (n <= 0) {
      c.writeError = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  c.used = 0;
  return true;
}

void WriteData(png_structp png, png_bytep data, std::size_t length) {
  auto* c = static_cast<Context*>(png_get_io_ptr(png));
  while (length > 0) {
    // Fills whatever room is left: with 65000 bytes used and 1000 arriving, 536 are copied, the
    // full 65536 go out, and the loop stores the other 464.
    const std::size_t n = std::min(length, sizeof c->buffer - c->used);
    std::memcpy(c->buffer + c->used, data, n);
    c->used += n;
    data += n;
    length -= n;
    if (c->used == sizeof c->buffer && !FlushBuffer(*c)) png_error(png, "the file could not be written");
  }
}

// Does nothing, so the buffer is emptied only when full and by Write's last flush.
void FlushData(png_structp) {}

bool Encode(png_structp png, png_infop info, int width, int height, const PngStream::RowSource& rows,
            unsigned char* band, bool* sourceFailed) {
  // The jump target is valid only while the function that called setjmp is running, so each helper
  // that calls libpng sets its own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; y += PngStream::kBandRows) {
    // The last band may be short: a height of 70 gives bands of 32, 32 and 6 rows.
    const int count = std::min(PngStream::kBandRows, height - y);
    if (!rows(y, count, band)) {
      *sourceFailed = true;
      return false;
    }
    for (int i = 0; i < count; ++i) png_write_row(png, band + static_cast<std::size_t>(i) * stride);
  }
  png_write_end(png, nullptr);
  return true;
}

// The file's header, and the conversions to RGBA8; false on a file that cannot be read so.
bool ReadHeader(png_structp png, png_infop info, std::FILE* in, int* width, int* height, bool* interlaced) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, in);
  // Open has already read the 8 signature bytes from this file, so libpng must not look for them
  // again.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    *interlaced = true;
    return false;
  }
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  const int type = png_get_color_type(png, info);
  // Turns palette entries into RGB, widens shallow grey to 8 bits and makes a tRNS chunk into an
  // alpha channel.
  png_set_expand(png);
  png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Opaque alpha is added only where neither the colour type nor a tRNS chunk supplies one; a
  // second channel would break the four bytes per pixel.
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  // Callers size their row buffers as width * 4, so a 100-pixel row must be exactly 400 bytes or
  // png_read_row would overrun them. The error jumps to the setjmp above.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(*width) * 4) png_error(png, "unexpected row layout");
  return true;
}

bool ReadRow(png_structp png, unsigned char* rgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, rgba, nullptr);
  return true;
}

}  // namespace

bool PngStream::Write(const std::filesystem::path& file, int width, int height, const RowSource& rows,
                      std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "empty image";
    return false;
  }
  // On the heap, since the structure carries the 64 KiB buffer.
  auto context = std::make_unique<Context>();
  Context& c = *context;
  c.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (c.fd < 0) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One band is reused throughout: a picture 1920 wide needs at most 1920 * 4 * 32 = 245760 bytes,
  // whatever its height.
  std::vector<unsigned char> band(static_cast<std::size_t>(width) * 4 * std::min(kBandRows, height));
  bool sourceFailed = false;
  bool ok = false;
  if (info) {
    png_set_write_fn(png, &c, WriteData, FlushData);
    ok = Encode(png, info, width, height, rows, band.data(), &sourceFailed);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // The encoder's last bytes are usually still in the buffer, because it empties itself only when
  // full.
  ok = ok && FlushBuffer(c);
  if (ok && ::fsync(c.fd) != 0) {
    c.writeError = errno;
    ok = false;
  }
  // The descriptor is closed on failure too, but a close error is recorded only if nothing failed
  // earlier, so the first cause is the one reported.
  if (::close(c.fd) != 0 && ok) {
    c.writeError = errno;
    ok = false;
  }
  if (!ok && error) {
    if (c.writeError)
      *error = "cannot write " + file.string() + ": " + std::strerror(c.writeError);
    else if (sourceFailed)
      *error = "the picture's rows could not be read";
    else
      *error = c.message[0] ? c.message : "the PNG encoder could not be set up";
  }
  return ok;
}

struct PngStream::Reader::State {
  Context context;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // The decoder goes before the FILE it reads from.
  ~State() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (context.in) std::fclose(context.in);
  }
};

PngStream::Reader::Reader() = default;
PngStream::Reader::~Reader() = default;

bool PngStream::Reader::Open(const std::filesystem::path& file, std::string* error, bool* interlaced) {
  if (interlaced) *interlaced = false;
  _state = std::make_unique<State>();
  _width = _height = _row = 0;
  _error.clear();
  Context& c = _state->context;
  c.in = std::fopen(file.c_str(), "rbe");
  unsigned char signature[8] = {};
  if (!c.in) {
    _error = "cannot read " + file.string() + ": " + std::strerror(errno);
  } else if (std::fread(signature, 1, sizeof signature, c.in) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
    _error = file.string() + " is not a PNG file";
  } else {
    _state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
    _state->info = _state->png ? png_create_info_struct(_state->png) : nullptr;
    bool isInterlaced = false;
    if (!_state->info) {
      _error = "the PNG decoder could not be set up";
    } else if (!ReadHeader(_state->png, _state->info, c.in, &_width, &_height, &isInterlaced)) {
      _error = file.string() + (isInterlaced ? std::string(" is interlaced") : ": " + std::string(c.message));
      if (interlaced) *interlaced = isInterlaced;
    }
  }
  // An empty _error is the mark of success here, which is why it is cleared at the start.
  if (_error.empty()) return true;
  if (error) *error = _error;
  _state.reset();
  _width = _height = 0;
  return false;
}

bool PngStream::Reader::NextRow(std::uint8_t* rgba) {
  // Running past the last row leaves _error empty, which tells the normal end from a damaged file.
  if (!_state || _row >= _height) return false;
  if (!ReadRow(_state->png, rgba)) {
    // The message must be copied out before the reset, which destroys the context holding it.
    // Later calls then return false at the check above.
    _error = _state->context.message[0] ? _state->context.message : "the picture is damaged";
    _state.reset();
    return false;
  }
  ++_row;
  return true;
}

bool PngStream::Read(const std::filesystem::path& file, const SizeSink& size, const RowSink& row, std::string* error,
                     bool* interlaced) {
  Reader reader;
  if (!reader.Open(file, error, interlaced)) return false;
  // Asked before the row buffer is allocated, so a caller can turn down an oversized picture
  // cheaply.
  if (!size(reader.Width(), reader.Height())) {
    if (error) *error = "the picture was not wanted";
    return false;
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(reader.Width()) * 4);
  for (int y = 0; y < reader.Height(); ++y) {
    if (!reader.NextRow(line.data())) {
      if (error) *error = file.string() + ": " + reader.Error();
      return false;
    }
    row(y, line.data());
  }
  return true;
}

}  // namespace Engine
