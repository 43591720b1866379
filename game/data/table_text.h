#pragma once
// TableText: the bytes a loaded table's records read their texts from. It holds the table file's
// text, where a cell's line breaks are written in place (a backslash-n pair shrinks to one line
// feed), and blocks for the texts a record builds longer than its cell (colour tags). Records
// keep views into it and hold it by a shared pointer, so a view stays valid for as long as any
// record of the table lives; nothing written into it ever moves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavo::Mossbrick {

class TableText {
 public:
  explicit TableText(std::string bytes) : _bytes(std::move(bytes)) {}
  TableText(const TableText&) = delete;
  TableText& operator=(const TableText&) = delete;

  std::string_view Bytes() const { return _bytes; }

  // `cell`, a view of these bytes, with each backslash-n pair turned into a line feed, rewritten
  // where it stands (so once per cell); throws std::logic_error for any other view.
  std::string_view LineBreaks(std::string_view cell);

  // Room for `size` bytes that stays where it is; Keep then ends the text at `used` bytes and
  // gives the rest back. Only the latest room may be kept.
  char* Room(std::size_t size);
  std::string_view Keep(const char* room, std::size_t used);

 private:
  bool Owns(std::string_view cell) const {
    // Compared as addresses: a view from anywhere else is never inside the text.
    const auto begin = reinterpret_cast<std::uintptr_t>(_bytes.data());
    const auto at = reinterpret_cast<std::uintptr_t>(cell.data());
    return at >= begin && at + cell.size() <= begin + _bytes.size();
  }

  std::string _bytes;
  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _free = nullptr;
  std::size_t _left = 0;
};

}  // namespace Kavo::Mossbrick
