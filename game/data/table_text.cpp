#include "game/data/table_text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Kavo::Mossbrick {

namespace {

// A quiz table's colour-tagged questions fit in one or two of these.
constexpr std::size_t kBlockSize = 16 * 1024;

// Rewrites [data, data + size) with each backslash-n pair as a line feed, from `slash`, its first
// backslash; the new size. The write position never passes the read position, as each pair
// shrinks to one byte.
std::size_t RewriteLineBreaks(char* data, std::size_t size, char* slash) {
  char* const end = data + size;
  char* out = slash;
  char* run = slash;
  while (slash) {
    if (slash + 1 < end && slash[1] == 'n') {
      std::memmove(out, run, static_cast<std::size_t>(slash - run));
      out += slash - run;
      *out++ = '\n';
      run = slash + 2;
      slash = run < end ? static_cast<char*>(std::memchr(run, '\\', static_cast<std::size_t>(end - run))) : nullptr;
    } else {
      slash = static_cast<char*>(std::memchr(slash + 1, '\\', static_cast<std::size_t>(end - slash - 1)));
    }
  }
  std::memmove(out, run, static_cast<std::size_t>(end - run));
  out += end - run;
  return static_cast<std::size_t>(out - data);
}

}  // namespace

std::string_view TableText::LineBreaks(std::string_view cell) {
  if (!Owns(cell)) throw std::logic_error("TableText: the text is not of the table's bytes");
  char* const data = _bytes.data() + (cell.data() - _bytes.data());
  char* const slash = static_cast<char*>(std::memchr(data, '\\', cell.size()));
  if (!slash) return cell;
  return {data, RewriteLineBreaks(data, cell.size(), slash)};
}

char* TableText::Room(std::size_t size) {
  if (size > _left) {
    const std::size_t block = std::max(size, kBlockSize);
    _blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    _free = _blocks.back().get();
    _left = block;
  }
  return _free;
}

std::string_view TableText::Keep(const char* room, std::size_t used) {
  if (room != _free || used > _left) throw std::logic_error("TableText: Keep without its Room");
  _free += used;
  _left -= used;
  return {room, used};
}

}  // namespace Kavo::Mossbrick
