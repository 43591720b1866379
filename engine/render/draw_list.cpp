/*
 * Records drawing calls as commands, each with pixel bounds and a content hash, finds the
 * rectangles where two recordings differ, and issues the commands again, in full or within a
 * rectangle. The recording device stamps the current clip on a call and adds it to a list, which
 * copies corners and indices into vectors shared by its commands. Comparing two lists works on
 * hashes alone and gives dirty rectangles, to be grown around scaled copies before a limited
 * replay. All of it relies on equal content hashing equally and on bounds that don't fall short of
 * the pixels touched.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Eight bytes a step: a frame hashes every vertex of the 3D view, and a byte at a time was a
// tenth of a furnished room's frame.
std::uint64_t Mix(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, since the data may start at any alignment.
    std::memcpy(&word, p + i, 8);
    h = (h ^ word) * kFnvPrime;
    // A multiplication carries a change only towards higher bits; folding the upper half down lets
    // it reach the lower bits too.
    h ^= h >> 32;
  }
  // The leftover bytes go in singly, so the result depends on how the data is cut: 12 bytes and
  // then 4 don't hash like 16 at once. Code that makes hashes to be compared must cut its data the
  // same way.
  for (; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// Hashes the raw bytes of the value, so T must have no padding, whose content may differ between
// equal values.
template <typename T>
std::uint64_t MixValue(std::uint64_t h, const T& v) {
  return Mix(h, &v, sizeof(v));
}

// The pixels a rectangle drawn at float coordinates may touch, with a pixel to spare on each
// side for the device's rounding.
DeviceRect Around(float x0, float y0, float x1, float y1) {
  // An x range of 10.2 to 20.5 gives left = 10 - 1 = 9 and right = 21 + 1 = 22, so a width of 13.
  // The edges may come in either order.
  const int left = static_cast<int>(std::floor(std::min(x0, x1))) - 1;
  const int top = static_cast<int>(std::floor(std::min(y0, y1))) - 1;
  const int right = static_cast<int>(std::ceil(std::max(x0, x1))) + 1;
  const int bottom = static_cast<int>(std::ceil(std::max(y0, y1))) + 1;
  return DeviceRect{left, top, right - left, bottom - top};
}

bool SameCorner(const RenderVertex& a, const RenderVertex& b) { return a.position == b.position; }

// SDL's software renderer draws two neighbouring textured triangles that share two corners and
// make an upright rectangle as one rectangle copy, which scales like any other copy.
bool HasUprightTexturedPair(const RenderVertex* v, const int* idx, std::uint32_t indexCount) {
  for (std::uint32_t t = 0; t + 6 <= indexCount; t += 3) {
    const int* a = idx + t;
    const int* b = idx + t + 3;
    int shared = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (a[i] == b[j]) ++shared;
    // Corners are matched by index, not by position. The usual quad 0 1 2, 0 2 3 shares 0 and 2
    // and goes on to the shape test; triangles with their own copies of the same corners share
    // none.
    if (shared != 2) continue;
    float xs[6], ys[6];
    for (int i = 0; i < 3; ++i) {
      xs[i] = v[a[i]].position.x;
      ys[i] = v[a[i]].position.y;
      xs[i + 3] = v[b[i]].position.x;
      ys[i + 3] = v[b[i]].position.y;
    }
    const float minX = *std::min_element(xs, xs + 6), maxX = *std::max_element(xs, xs + 6);
    const float minY = *std::min_element(ys, ys + 6), maxY = *std::max_element(ys, ys + 6);
    bool upright = true;
    // Each corner must lie on an extreme of both axes, so (0,0) (10,0) (10,10) (0,10) passes and a
    // quad with a corner at (5,0) fails. Exact comparison works because the extremes are picked
    // from these same values.
    for (int i = 0; i < 6 && upright; ++i)
      upright = (xs[i] == minX || xs[i] == maxX) && (ys[i] == minY || ys[i] == maxY);
    if (upright) return true;
  }
  (void)SameCorner;
  return false;
}

void Merge(std::vector<DeviceRect>& rects, int width, int height) {
  std::erase_if(rects, [](const DeviceRect& r) { return RectEmpty(r); });
  const DeviceRect screen{0, 0, width, height};
  // Clipped before the area is summed, so that parts off the screen don't count towards the limit
  // below.
  for (auto& r : rects) r = IntersectRects(r, screen);
  std::erase_if(rects, [](const DeviceRect& r) { return RectEmpty(r); });
  bool merged = true;
  // The search starts over after each union, because the larger rectangle may now reach one
  // already passed over. It ends because each union removes a rectangle.
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < rects.size() && !merged; ++j)
        if (RectsOverlap(rects[i], rects[j])) {
          rects[i] = UniteRects(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
  }
  // The rectangles no longer overlap here, so the sum counts no pixel twice.
  long long area = 0;
  for (const auto& r : rects) area += static_cast<long long>(r.w) * r.h;
  // Many small pieces or most of the screen: one rectangle is cheaper to draw again.
  if (rects.size() > 8 || area * 10 > static_cast<long long>(width) * height * 6) {
    DeviceRect all = rects.empty() ? DeviceRect{} : rects.front();
    for (const auto& r : rects) all = UniteRects(all, r);
    if (area * 10 > static_cast<long long>(width) * height * 6) all = screen;
    rects.assign(1, all);
  }
}

}  // namespace

DeviceRect IntersectRects(const DeviceRect& a, const DeviceRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Sizes are held at 0, so rectangles that are apart give an empty result, not a negative one.
  // Rectangles that only touch, such as x 0 to 10 and x 10 to 20, also give width 0 and don't
  // count as overlapping.
  return DeviceRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

DeviceRect UniteRects(const DeviceRect& a, const DeviceRect& b) {
  // An empty rectangle still has a position, which would otherwise stretch the union towards a
  // place where nothing is drawn.
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return DeviceRect{x0, y0, x1 - x0, y1 - y0};
}

bool RectEmpty(const DeviceRect& r) { return r.w <= 0 || r.h <= 0; }

bool RectsOverlap(const DeviceRect& a, const DeviceRect& b) { return !RectEmpty(IntersectRects(a, b)); }

bool RectContains(const DeviceRect& outer, const DeviceRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

void DrawList::Clear() {
  // The vectors keep their capacity, so a list reused for the next frame seldom needs to allocate.
  // All four go together: hashes run parallel to commands, and commands hold offsets into the
  // other two.
  _commands.clear();
  _vertices.clear();
  _indices.clear();
  _hashes.clear();
}

void DrawList::Append(DrawCommand& c, const RenderVertex* vertices, int vertexCount, const int* indices,
                      int indexCount) {
  // The offsets must be taken before the inserts below, while the sizes still mark where this
  // command's data will begin.
  c.firstVertex = static_cast<std::uint32_t>(_vertices.size());
  c.vertexCount = static_cast<std::uint32_t>(std::max(0, vertexCount));
  c.firstIndex = static_cast<std::uint32_t>(_indices.size());
  c.indexCount = static_cast<std::uint32_t>(std::max(0, indexCount));
  if (vertexCount > 0) _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
  // Indices are stored as given, counting from the command's own first vertex. Replay passes a
  // pointer to that vertex, so they need no shifting.
  if (indexCount > 0) _indices.insert(_indices.end(), indices, indices + indexCount);
}

std::uint64_t DrawList::HeaderHash(const DrawCommand& c) {
  // The fields packed without gaps (an unused clip or source as zeros), hashed in one go.
  struct {
    std::uint8_t kind, clipped, hasSource, pad = 0;
    Color32 color;
    TextureId texture;
    std::int32_t clip[4], source[4];
    float place[4];
  } fields;
  // Guards against padding: its bytes would be unset, and equal commands could then hash
  // differently. A new field has to be added to this sum as well.
  static_assert(sizeof(fields) == 4 + sizeof(Color32) + sizeof(TextureId) + 48);
  fields.kind = static_cast<std::uint8_t>(c.kind);
  fields.clipped = c.clipped;
  fields.hasSource = c.hasSource;
  fields.color = c.color;
  fields.texture = c.texture;
  const DeviceRect none{};
  const DeviceRect& clip = c.clipped ? c.clip : none;
  const DeviceRect& source = c.hasSource ? c.source : none;
  const std::int32_t rects[8] = {clip.x, clip.y, clip.w, clip.h, source.x, source.y, source.w, source.h};
  std::memcpy(fields.clip, rects, sizeof(rects));
  fields.place[0] = c.x;
  fields.place[1] = c.y;
  fields.place[2] = c.w;
  fields.place[3] = c.h;
  // The offsets into the shared vectors are left out on purpose: the same triangle list must hash
  // the same wherever it lands, or one added command would make all later geometry look changed.
  return Mix(kFnvOffset, &fields, sizeof(fields));
}

std::uint64_t DrawList::GeometryHash(const RenderVertex* vertices, int vertexCount, const int* indices,
                                     int indexCount) {
  std::uint64_t h = kFnvOffset;
  for (int i = 0; i < vertexCount; ++i) {
    const RenderVertex& v = vertices[i];
    // The vertex's fields packed without gaps, hashed in one go.
    unsigned char bytes[sizeof(float) * 4 + sizeof(Color32)];
    std::memcpy(bytes, &v.position.x, 4);
    std::memcpy(bytes + 4, &v.position.y, 4);
    std::memcpy(bytes + 8, &v.uv.x, 4);
    std::memcpy(bytes + 12, &v.uv.y, 4);
    std::memcpy(bytes + 16, &v.color, sizeof(Color32));
    h = Mix(h, bytes, sizeof(bytes));
  }
  if (indexCount > 0) h = Mix(h, indices, static_cast<std::size_t>(indexCount) * sizeof(int));
  return h;
}

void DrawList::Add(DrawCommand c, const RenderVertex* vertices, int vertexCount, const int* indices, int indexCount) {
  Append(c, vertices, vertexCount, indices, indexCount);
  std::uint64_t h = HeaderHash(c);
  // The geometry is hashed on its own and its result mixed in as one value, not chained on from
  // the header. That lets AddGeometry reach the same command hash from a stored geometry hash.
  if (c.vertexCount || c.indexCount)
    h = MixValue(h, GeometryHash(_vertices.data() + c.firstVertex, static_cast<int>(c.vertexCount),
                                 _indices.data() + c.firstIndex, static_cast<int>(c.indexCount)));
  _commands.push_back(c);
  _hashes.push_back(h);
}

void DrawList::AddGeometry(DrawCommand c, const RenderVertex* vertices, int vertexCount, const int* indices,
                           int indexCount, std::uint64_t geometryHash) {
  Append(c, vertices, vertexCount, indices, indexCount);
  std::uint64_t h = HeaderHash(c);
  // The hash passed in must be what GeometryHash gives for exactly these corners and indices. With
  // a stale one, a changed triangle list would pass for the old one and not be drawn again.
  if (c.vertexCount || c.indexCount) h = MixValue(h, geometryHash);
  _commands.push_back(c);
  _hashes.push_back(h);
}

std::uint64_t DrawList::CommandHash(std::size_t i) const { return _hashes[i]; }

bool DrawList::SameAs(const DrawList& other) const {
  // Corners and indices are compared in full; the remaining command fields are compared through
  // their hashes.
  return _hashes == other._hashes && _indices == other._indices && _vertices.size() == other._vertices.size() &&
         std::equal(_vertices.begin(), _vertices.end(), other._vertices.begin(),
                    [](const RenderVertex& a, const RenderVertex& b) {
                      return a.position == b.position && a.color == b.color && a.uv == b.uv;
                    });
}

std::size_t DrawList::CommonPrefix(const DrawList& other) const {
  const std::size_t n = std::min(_hashes.size(), other._hashes.size());
  std::size_t i = 0;
  while (i < n && _hashes[i] == other._hashes[i]) ++i;
  return i;
}

bool DrawList::StartsWith(const std::vector<std::uint64_t>& hashes) const {
  // The size test has to come first, since std::equal would otherwise read past the end of the
  // shorter list. No hashes at all count as a match.
  return hashes.size() <= _hashes.size() && std::equal(hashes.begin(), hashes.end(), _hashes.begin());
}

void DrawList::Replay(RenderDevice& device, const DeviceRect* limit, std::size_t first, std::size_t end) const {
  // Brings the default end of SIZE_MAX down to the real count.
  end = std::min(end, _commands.size());
  for (std::size_t i = first; i < end; ++i) {
    const DrawCommand& c = _commands[i];
    DeviceRect clip;
    if (limit) {
      // Relies on the recorded bounds: a command whose bounds were too small would be skipped here
      // and leave a hole in the picture.
      if (!RectsOverlap(c.bounds, *limit)) continue;
      clip = c.clipped ? IntersectRects(c.clip, *limit) : *limit;
      if (RectEmpty(clip)) continue;
      device.SetClip(&clip);
    } else {
      device.SetClip(c.clipped ? &c.clip : nullptr);
    }
    switch (c.kind) {
      case DrawCommand::Kind::Clear:
        // A clear ignores the clip; within a limit it is the same opaque colour written there.
        if (limit)
          device.FillRect(static_cast<float>(clip.x), static_cast<float>(clip.y), static_cast<float>(clip.w),
                          static_cast<float>(clip.h), c.color);
        else
          device.Clear(c.color);
        break;
      case DrawCommand::Kind::Fill:
        device.FillRect(c.x, c.y, c.w, c.h, c.color);
        break;
      case DrawCommand::Kind::Copy:
        device.DrawTexture(c.texture, c.hasSource ? &c.source : nullptr, c.x, c.y, c.w, c.h, c.color);
        break;
      case DrawCommand::Kind::Geometry:
        device.DrawGeometry(c.texture, _vertices.data() + c.firstVertex, static_cast<int>(c.vertexCount),
                            _indices.data() + c.firstIndex, static_cast<int>(c.indexCount));
        break;
    }
  }
  // The device is left without a clip, whatever the last command used; one set before the replay
  // is not restored.
  device.SetClip(nullptr);
}

bool DrawList::Difference(const DrawList& before, const DrawList& after, int width, int height,
                          std::vector<DeviceRect>& dirty) {
  const std::size_t nb = before._commands.size(), na = after._commands.size();
  // The commands both lists start and end with stay in place; only those between them are
  // matched (a piece moving in the 3D view changes a stretch in the middle of the painter's
  // order). Any one-to-one matching of equal commands gives a sound difference: outside the
  // rectangles every pixel is touched by matched commands kept in order only.
  std::size_t head = 0;
  while (head < nb && head < na && before._hashes[head] == after._hashes[head]) ++head;
  // The tail stops where the head ended, so no command is counted twice. From A A to A, the head
  // takes one A, the tail none, and the second old A is left over as removed.
  std::size_t tail = 0;
  while (tail < nb - head && tail < na - head && before._hashes[nb - 1 - tail] == after._hashes[na - 1 - tail]) ++tail;
  const std::size_t b0 = head, b1 = nb - tail, a0 = head, a1 = na - tail;
  const std::size_t mb = b1 - b0;
  // Commands match by content, the first unmatched one of equal content in the order drawn:
  // the last list's commands sorted by content (then by order) make a run per content, walked
  // from its start as commands of that content are met again.
  std::vector<std::pair<std::uint64_t, std::size_t>> byHash(mb);
  for (std::size_t i = 0; i < mb; ++i) byHash[i] = {before._hashes[b0 + i], b0 + i};
  std::sort(byHash.begin(), byHash.end());
  std::vector<std::size_t> next(mb);  // per run start: the next unmatched entry of the run
  for (std::size_t i = 0; i < mb; ++i) next[i] = i;
  std::vector<bool> beforeKept(mb, false);
  std::vector<std::size_t> keptAfter, keptBefore;
  keptAfter.reserve(a1 - a0);
  keptBefore.reserve(a1 - a0);
  for (std::size_t i = a0; i < a1; ++i) {
    const std::uint64_t h = after._hashes[i];
    // Index 0 sorts before or level with any entry of the same hash, so this finds the start of
    // the run.
    const auto run = std::lower_bound(byHash.begin(), byHash.end(), std::pair<std::uint64_t, std::size_t>{h, 0});
    const std::size_t start = static_cast<std::size_t>(run - byHash.begin());
    // No match if the hash is absent, or if its run is used up, when the next entry lies past the
    // end or belongs to another hash. With two equal commands before and three after, the third
    // counts as new.
    if (run == byHash.end() || run->first != h || next[start] >= mb || byHash[next[start]].first != h) {
      dirty.push_back(after._commands[i].bounds);
      continue;
    }
    const std::size_t j = byHash[next[start]++].second;
    beforeKept[j - b0] = true;
    keptAfter.push_back(i);
    keptBefore.push_back(j);
  }
  for (std::size_t j = 0; j < mb; ++j)
    if (!beforeKept[j]) dirty.push_back(before._commands[b0 + j].bounds);
  // Kept commands outside the longest run that kept its order changed places with others.
  const std::size_t k = keptBefore.size();
  // Finds the longest increasing run of old positions. tails[n] is the smallest old position that
  // can end a run of n + 1 commands, and tailAt says which kept command that is. If A B C D
  // becomes A C B D, the middle gives positions 2, 1: B replaces C as the end of a run of one, so
  // B stays and only C's bounds become dirty.
  std::vector<std::size_t> tails, tailAt, prev(k, SIZE_MAX);
  for (std::size_t i = 0; i < k; ++i) {
    const auto pos = static_cast<std::size_t>(
        std::lower_bound(tails.begin(), tails.end(), keptBefore[i]) - tails.begin());
    if (pos == tails.size()) {
      tails.push_back(keptBefore[i]);
      tailAt.push_back(i);
    } else {
      tails[pos] = keptBefore[i];
      tailAt[pos] = i;
    }
    // Links to the command before it in its run as things stand now; later steps may overwrite
    // tailAt, so it can't be looked up afterwards. SIZE_MAX marks the start of a run.
    prev[i] = pos > 0 ? tailAt[pos - 1] : SIZE_MAX;
  }
  std::vector<bool> inOrder(k, false);
  for (std::size_t i = tailAt.empty() ? SIZE_MAX : tailAt.back(); i != SIZE_MAX; i = prev[i]) inOrder[i] = true;
  for (std::size_t i = 0; i < k; ++i)
    if (!inOrder[i]) dirty.push_back(after._commands[keptAfter[i]].bounds);
  Merge(dirty, width, height);
  return true;
}

void DrawList::GrowAroundScaledCopies(std::vector<DeviceRect>& rects) const {
  std::vector<DeviceRect> scaled;
  for (const DrawCommand& c : _commands) {
    bool may = false;
    if (c.kind == DrawCommand::Kind::Copy) {
      // Without a source rectangle the size is -1, which the test below never takes for a 1:1
      // part; such a copy is exempt only if the device reported it unscaled when it was recorded.
      const int sw = c.hasSource ? c.source.w : -1, sh = c.hasSource ? c.source.h : -1;
      // Without the texture's size at hand every copy that is not a known 1:1 part counts.
      may = !(c.hasSource && static_cast<int>(c.w) == sw && static_cast<int>(c.h) == sh) && !c.unscaled;
    } else if (c.kind == DrawCommand::Kind::Geometry) {
      may = MayDrawAsScaledCopy(c.texture, _vertices.data() + c.firstVertex, _indices.data() + c.firstIndex,
                                static_cast<int>(c.indexCount));
    }
    if (may) scaled.push_back(c.bounds);
  }
  GrowAround(scaled, rects);
}

void DrawList::GrowAround(const std::vector<DeviceRect>& scaled, std::vector<DeviceRect>& rects) {
  if (scaled.empty()) return;
  // Repeats until a pass changes nothing, because growing around one box can make a rectangle cut
  // into another. It comes to an end since rectangles only grow, and only towards a fixed set of
  // boxes.
  for (bool grown = true; grown;) {
    grown = false;
    for (DeviceRect& r : rects)
      for (const DeviceRect& b : scaled)
        if (RectsOverlap(r, b) && !RectContains(r, b)) {
          r = UniteRects(r, b);
          grown = true;
        }
    if (grown) {
      // Rectangles that grew into each other become one.
      for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size();)
          if (RectsOverlap(rects[i], rects[j])) {
            rects[i] = UniteRects(rects[i], rects[j]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          } else {
            ++j;
          }
    }
  }
}

bool DrawList::MayDrawAsScaledCopy(TextureId texture, const RenderVertex* vertices, const int* indices,
                                   int indexCount) {
  // An untextured list can't be drawn as a copy, so its corners aren't looked at.
  return texture && indexCount > 0 && HasUprightTexturedPair(vertices, indices, static_cast<std::uint32_t>(indexCount));
}

void DrawList::MergeRects(std::vector<DeviceRect>& rects, int width, int height) { Merge(rects, width, height); }

// Takes the clip as it stands at this call. SetClip records no command of its own; the clip
// travels with each command, and Replay sets it again before drawing.
DrawCommand RecordingDevice::Start(DrawCommand::Kind kind) const {
  DrawCommand c;
  c.kind = kind;
  c.clipped = _clipped;
  if (_clipped) c.clip = _clip;
  return c;
}

namespace {
DeviceRect Bounded(const DrawCommand& c, DeviceRect r, int width, int height) {
  r = IntersectRects(r, DeviceRect{0, 0, width, height});
  return c.clipped ? IntersectRects(r, c.clip) : r;
}
}  // namespace

DeviceRect DrawList::GeometryBounds(const GeometryExtent& e, const DeviceRect* clip, int width, int height) {
  DrawCommand c;
  c.clipped = clip != nullptr;
  // Negative sizes are raised to 0 as in RecordingDevice::SetClip, so the result equals the bounds
  // recorded for the same extent and clip.
  if (clip) c.clip = DeviceRect{clip->x, clip->y, std::max(0, clip->w), std::max(0, clip->h)};
  return Bounded(c, Around(e.x0, e.y0, e.x1, e.y1), width, height);
}

void RecordingDevice::Clear(Color32 color) {
  DrawCommand c = Start(DrawCommand::Kind::Clear);
  // Drops the clip that Start copied, since a clear covers the whole screen. A changed clear
  // colour therefore makes the whole screen dirty.
  c.clipped = false;
  c.color = color;
  c.bounds = DeviceRect{0, 0, Width(), Height()};
  _list.Add(c);
}

void RecordingDevice::SetClip(const DeviceRect* rect) {
  _clipped = rect != nullptr;
  if (rect) _clip = DeviceRect{rect->x, rect->y, std::max(0, rect->w), std::max(0, rect->h)};
}

GeometryExtent ExtentOf(const RenderVertex* vertices, int vertexCount) {
  if (vertexCount <= 0) return {};
  GeometryExtent e{vertices[0].position.x, vertices[0].position.y, vertices[0].position.x, vertices[0].position.y};
  // Takes in every corner, even one that no index uses, so the box may be too large but not too
  // small.
  for (int i = 1; i < vertexCount; ++i) {
    e.x0 = std::min(e.x0, vertices[i].position.x);
    e.x1 = std::max(e.x1, vertices[i].position.x);
    e.y0 = std::min(e.y0, vertices[i].position.y);
    e.y1 = std::max(e.y1, vertices[i].position.y);
  }
  return e;
}

void RecordingDevice::DrawGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                                   int indexCount) {
  // Nothing is recorded without corners, so such a call leaves the list and its hashes as they
  // were.
  if (vertexCount <= 0) return;
  DrawCommand c = Start(DrawCommand::Kind::Geometry);
  c.texture = texture;
  const GeometryExtent e = ExtentOf(vertices, vertexCount);
  c.bounds = Bounded(c, Around(e.x0, e.y0, e.x1, e.y1), Width(), Height());
  _list.Add(c, vertices, vertexCount, indices, indexCount);
}

void RecordingDevice::DrawKnownGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount,
                                        const int* indices, int indexCount, const GeometryExtent& e,
                                        std::uint64_t geometryHash) {
  if (vertexCount <= 0) return;
  DrawCommand c = Start(DrawCommand::Kind::Geometry);
  c.texture = texture;
  // The extent is taken on trust from the caller and must enclose all the corners: pixels outside
  // it would be missed by both Difference and a limited replay.
  c.bounds = Bounded(c, Around(e.x0, e.y0, e.x1, e.y1), Width(), Height());
  _list.AddGeometry(c, vertices, vertexCount, indices, indexCount, geometryHash);
}

void RecordingDevice::DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                                  Color32 tint) {
  DrawCommand c = Start(DrawCommand::Kind::Copy);
  c.texture = texture;
  c.hasSource = source != nullptr;
  if (source) c.source = *source;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.color = tint;
  // Asked of the real device now, while the texture and tint are at hand; GrowAroundScaledCopies
  // later sees only the recorded command.
  c.unscaled = _device.TextureCopiesUnscaled(texture, source, w, h, tint);
  c.bounds = Bounded(c, Around(x, y, x + w, y + h), Width(), Height());
  _list.Add(c);
}

void RecordingDevice::FillRect(float x, float y, float w, float h, Color32 color) {
  DrawCommand c = Start(DrawCommand::Kind::Fill);
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.color = color;
  // A negative w or h still gives proper bounds, as Around puts the two edges in order itself.
  c.bounds = Bounded(c, Around(x, y, x + w, y + h), Width(), Height());
  _list.Add(c);
}

}  // namespace Engine
