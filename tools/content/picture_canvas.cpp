/*
 * Draws polygons, strokes, gradients and text into a surface _ss times the final size and averages
 * it down to a PNG. Filled polygons go through Triangulate to index triples and on to
 * FillTriangles; strokes reach the same method as quads and discs. Callers pass final-size
 * coordinates and each drawing method scales them once, but glyphs keep the size of the font they
 * are given. The drawing methods use _renderer unchecked, so IsValid has to hold before the first
 * call. SavePng reads what has been drawn so far, so it belongs after the last item.
 */
#include "tools/content/picture_canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kavo::Content {

namespace {

constexpr float kPi = 3.14159265358979f;

// Twice the signed area of triangle o, a, b: (0,0), (1,0), (0,1) gives 1, and swapping the last
// two gives -1. Zero means the three points are collinear.
float Cross(SDL_FPoint o, SDL_FPoint a, SDL_FPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The point is outside only if it lies on different sides of two edges. A zero counts as neither
// sign, so points on an edge or corner are inside, and a corner that merely touches a candidate
// ear blocks it.
bool InTriangle(SDL_FPoint p, SDL_FPoint a, SDL_FPoint b, SDL_FPoint c) {
  const float d1 = Cross(a, b, p);
  const float d2 = Cross(b, c, p);
  const float d3 = Cross(c, a, p);
  const bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool hasPos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(hasNeg && hasPos);
}

}  // namespace

std::vector<int> Triangulate(const std::vector<SDL_FPoint>& points) {
  std::vector<int> result;
  const int n = static_cast<int>(points.size());
  if (n < 3) return result;
  // Shoelace sum, twice the signed area; only its sign matters. The square (0,0), (1,0), (1,1),
  // (0,1) adds up to 2.
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& a = points[i];
    const SDL_FPoint& b = points[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  std::vector<int> ring(n);
  // The ring holds indices into points, reversed for negative winding so that a convex corner
  // always has a positive Cross below. The caller's points keep their order.
  for (int i = 0; i < n; ++i) ring[i] = area >= 0 ? i : n - 1 - i;

  // With the ring in positive winding an ear is a convex corner with no other corner inside.
  int guard = 0;
  // Each pass clips one corner or leaves the loop, so n - 3 clips are enough; the guard is a
  // second limit.
  while (ring.size() > 3 && guard < 4 * n * n) {
    ++guard;
    bool clipped = false;
    const int m = static_cast<int>(ring.size());
    for (int i = 0; i < m; ++i) {
      const int ia = ring[(i + m - 1) % m];
      const int ib = ring[i];
      const int ic = ring[(i + 1) % m];
      const SDL_FPoint a = points[ia], b = points[ib], c = points[ic];
      // Skips reflex corners, which are no ears, and collinear ones, whose triangle has no area.
      if (Cross(a, b, c) <= 0) continue;
      bool empty = true;
      for (int j = 0; j < m && empty; ++j) {
        const int k = ring[j];
        // Compares indices, not coordinates, so a different corner at the same position still
        // counts as inside.
        if (k == ia || k == ib || k == ic) continue;
        if (InTriangle(points[k], a, b, c)) empty = false;
      }
      if (!empty) continue;
      result.insert(result.end(), {ia, ib, ic});
      // Cuts off the ear's tip and keeps both neighbours. The scan then restarts, because m and
      // the neighbours of the remaining corners have changed.
      ring.erase(ring.begin() + i);
      clipped = true;
      break;
    }
    // A degenerate remainder (collinear corners) has no proper ear; fan it so nothing is lost.
    if (!clipped) break;
  }
  // Normally three corners are left and this adds the last triangle, for n - 2 in all: a pentagon
  // gives two ears plus this one, nine indices.
  for (size_t i = 1; i + 1 < ring.size(); ++i) result.insert(result.end(), {ring[0], ring[i], ring[i + 1]});
  return result;
}

PictureCanvas::PictureCanvas(int width, int height, int supersample, SDL_Color background)
    : _width(width), _height(height), _ss(std::max(1, supersample)) {
  _surface = SDL_CreateRGBSurfaceWithFormat(0, _width * _ss, _height * _ss, 32, SDL_PIXELFORMAT_ARGB8888);
  // Leaves _renderer null, which is what IsValid reports.
  if (!_surface) return;
  _renderer = SDL_CreateSoftwareRenderer(_surface);
  if (!_renderer) return;
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(_renderer, background.r, background.g, background.b, background.a);
  SDL_RenderClear(_renderer);
  // Geometry without a texture takes the renderer's blend mode, so translucent fills mix with what
  // lies beneath.
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

PictureCanvas::~PictureCanvas() {
  // The renderer draws into the surface, so it goes first.
  if (_renderer) SDL_DestroyRenderer(_renderer);
  if (_surface) SDL_FreeSurface(_surface);
}

void PictureCanvas::FillTriangles(const std::vector<SDL_FPoint>& points, const std::vector<int>& indices,
                                  SDL_Color color) {
  // Triangulate returns nothing for fewer than three points, so such polygons draw nothing.
  if (indices.empty()) return;
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(points.size());
  for (const SDL_FPoint& p : points) vertices.push_back(SDL_Vertex{p, color, SDL_FPoint{0, 0}});
  SDL_RenderGeometry(_renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                     static_cast<int>(indices.size()));
}

void PictureCanvas::FillPolygon(const std::vector<Point>& points, SDL_Color color) {
  std::vector<SDL_FPoint> scaled;
  scaled.reserve(points.size());
  for (const Point& p : points) scaled.push_back(SDL_FPoint{p.X * _ss, p.Y * _ss});
  FillTriangles(scaled, Triangulate(scaled), color);
}

void PictureCanvas::FillDisc(SDL_FPoint centre, float radius, SDL_Color color) {
  // Radius is in oversized pixels: 20 gives 30 segments, 4 is raised to 12, and very large discs
  // stop at 96.
  const int segments = std::clamp(static_cast<int>(radius * 1.5f), 12, 96);
  std::vector<SDL_FPoint> points;
  std::vector<int> indices;
  points.push_back(centre);
  for (int i = 0; i < segments; ++i) {
    const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
    points.push_back(SDL_FPoint{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
  }
  // Point 0 is the centre and the rim starts at 1. The modulo closes the circle: with 12 segments
  // the last triangle is 0, 12, 1.
  for (int i = 0; i < segments; ++i) indices.insert(indices.end(), {0, 1 + i, 1 + (i + 1) % segments});
  FillTriangles(points, indices, color);
}

void PictureCanvas::StrokePolyline(const std::vector<Point>& points, float width, SDL_Color color, bool closed) {
  if (points.empty() || width <= 0) return;
  const float half = width * _ss / 2;
  const size_t n = points.size();
  // The empty check above keeps n - 1 from wrapping. A single open point has no segments and
  // becomes just a disc.
  const size_t segments = closed ? n : n - 1;
  // The quads and joint discs overlap, so strokes are meant to be opaque: a translucent colour
  // would show darker joints.
  for (size_t i = 0; i < segments; ++i) {
    const SDL_FPoint a{points[i].X * _ss, points[i].Y * _ss};
    const SDL_FPoint b{points[(i + 1) % n].X * _ss, points[(i + 1) % n].Y * _ss};
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Repeated points have no direction, and dividing by their length would fail; the discs still
    // cover them.
    if (len < 1e-4f) continue;
    // The segment's normal, scaled to half the stroke width. From (0,0) to (10,0) with half 3, the
    // offset is 3 in y and the quad spans -3 to 3.
    const float nx = -dy / len * half, ny = dx / len * half;
    const std::vector<SDL_FPoint> quad{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    FillTriangles(quad, {0, 1, 2, 0, 2, 3}, color);
  }
  for (size_t i = 0; i < n; ++i) FillDisc(SDL_FPoint{points[i].X * _ss, points[i].Y * _ss}, half, color);
}

void PictureCanvas::FillGradient(float x, float y, float w, float h, SDL_Color top, SDL_Color bottom) {
  const float x0 = x * _ss, y0 = y * _ss, x1 = (x + w) * _ss, y1 = (y + h) * _ss;
  // Both upper corners share one colour and both lower ones the other, so interpolation varies
  // only from top to bottom.
  const SDL_Vertex vertices[4] = {{{x0, y0}, top, {0, 0}}, {{x1, y0}, top, {0, 0}}, {{x1, y1}, bottom, {0, 0}},
                                  {{x0, y1}, bottom, {0, 0}}};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(_renderer, nullptr, vertices, 4, indices, 6);
}

bool PictureCanvas::DrawText(TTF_Font* font, const std::string& text, float x, float y, SDL_Color color, char align,
                             char valign) {
  // Empty text counts as drawn when there is a font; SDL_ttf would report zero-width text as an
  // error.
  if (!font || text.empty()) return font != nullptr;
  // Rendered opaque, since the colour's alpha is applied once through the texture's alpha below.
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
  if (!rendered) return false;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, rendered);
  const float w = static_cast<float>(rendered->w), h = static_cast<float>(rendered->h);
  SDL_FreeSurface(rendered);
  if (!texture) return false;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(texture, color.a);
  float left = x * _ss;
  // w is already in oversized pixels, so only x is scaled: x 100 at _ss 3 with w 90 starts at 300
  // - 45 = 255. Other letters leave x as the left edge.
  if (align == 'c') left -= w / 2;
  if (align == 'r') left -= w;
  float top = y * _ss;
  if (valign == 'm') top -= h / 2;
  if (valign == 'b') top -= h;
  const SDL_FRect dest{left, top, w, h};
  SDL_RenderCopyF(_renderer, texture, nullptr, &dest);
  SDL_DestroyTexture(texture);
  return true;
}

bool PictureCanvas::SavePng(const std::filesystem::path& file) {
  // The renderer queues its commands; the pixels are complete only after a flush.
  SDL_RenderFlush(_renderer);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, _width, _height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return false;
  SDL_LockSurface(_surface);
  const auto* src = static_cast<const uint8_t*>(_surface->pixels);
  auto* dst = static_cast<uint8_t*>(out->pixels);
  const int n = _ss * _ss;
  for (int y = 0; y < _height; ++y) {
    for (int x = 0; x < _width; ++x) {
      // Average colour weighted by coverage so that transparent edges do not darken.
      uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (int dy = 0; dy < _ss; ++dy) {
        // Pitch counts bytes, so the offset is added before the cast. Final row 2 with _ss 3 and
        // dy 1 reads oversized row 7.
        const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y * _ss + dy) * _surface->pitch);
        for (int dx = 0; dx < _ss; ++dx) {
          const uint32_t p = row[x * _ss + dx];
          const uint32_t a = p >> 24;
          sa += a;
          sr += a * ((p >> 16) & 0xff);
          sg += a * ((p >> 8) & 0xff);
          sb += a * (p & 0xff);
        }
      }
      uint32_t value = 0;
      // Fully transparent blocks stay 0, which also avoids dividing by zero.
      if (sa > 0) {
        // Alpha is averaged over all n samples, colour only over the alpha sum, both rounded. With
        // _ss 2, one opaque red sample among three clear ones gives alpha 64 and red still 255.
        const uint32_t a = static_cast<uint32_t>((sa + n / 2) / n);
        const uint32_t r = static_cast<uint32_t>((sr + sa / 2) / sa);
        const uint32_t g = static_cast<uint32_t>((sg + sa / 2) / sa);
        const uint32_t b = static_cast<uint32_t>((sb + sa / 2) / sa);
        value = (a << 24) | (r << 16) | (g << 8) | b;
      }
      reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * out->pitch)[x] = value;
    }
  }
  SDL_UnlockSurface(_surface);
  std::error_code ec;
  // The error code only keeps this from throwing; if the folder is missing, saving fails and is
  // reported through ok.
  std::filesystem::create_directories(file.parent_path(), ec);
  const bool ok = IMG_SavePNG(out, file.string().c_str()) == 0;
  SDL_FreeSurface(out);
  return ok;
}

FontCache::~FontCache() {
  // The cache owns its fonts, so pointers from Get end here, and this has to run before TTF_Quit.
  for (auto& [key, font] : _fonts) TTF_CloseFont(font);
}

TTF_Font* FontCache::Get(bool bold, int pixelSize) {
  const auto key = std::make_pair(bold, pixelSize);
  if (auto it = _fonts.find(key); it != _fonts.end()) return it->second;
  TTF_Font* font = TTF_OpenFont((bold ? _bold : _regular).c_str(), pixelSize);
  // Failures are not stored, so a later request for the same key tries the file again.
  if (font) _fonts[key] = font;
  return font;
}

}  // namespace Kavo::Content
