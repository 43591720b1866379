#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Kavo::Content {

struct Point {
  float X = 0;
  float Y = 0;
};

// A picture drawn at a multiple of its final size and box-filtered down when saved, so that
// the software renderer's hard-edged triangles come out smooth. Coordinates are final-size
// pixels with the origin at the top left and y down.
class PictureCanvas {
 public:
  PictureCanvas(int width, int height, int supersample, SDL_Color background);
  ~PictureCanvas();
  PictureCanvas(const PictureCanvas&) = delete;
  PictureCanvas& operator=(const PictureCanvas&) = delete;

  bool IsValid() const { return _renderer != nullptr; }

  void FillPolygon(const std::vector<Point>& points, SDL_Color color);
  // Strokes with round joins and caps, which keeps thick lines of the drawings tidy at corners.
  void StrokePolyline(const std::vector<Point>& points, float width, SDL_Color color, bool closed);
  void FillGradient(float x, float y, float w, float h, SDL_Color top, SDL_Color bottom);
  // align: 'l', 'c' or 'r' about x; valign: 't', 'm' or 'b' about y.
  bool DrawText(TTF_Font* font, const std::string& text, float x, float y, SDL_Color color, char align,
                char valign);

  bool SavePng(const std::filesystem::path& file);

  int Supersample() const { return _ss; }

 private:
  void FillTriangles(const std::vector<SDL_FPoint>& points, const std::vector<int>& indices, SDL_Color color);
  void FillDisc(SDL_FPoint centre, float radius, SDL_Color color);

  int _width;
  int _height;
  int _ss;
  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _renderer = nullptr;
};

// Opens each font file and size once; the renderer asks for many labels of the same size.
class FontCache {
 public:
  FontCache(std::string regular, std::string bold) : _regular(std::move(regular)), _bold(std::move(bold)) {}
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  TTF_Font* Get(bool bold, int pixelSize);

 private:
  std::string _regular;
  std::string _bold;
  std::map<std::pair<bool, int>, TTF_Font*> _fonts;
};

// Ear-clipping triangulation of a simple polygon (either winding); returns index triples.
std::vector<int> Triangulate(const std::vector<SDL_FPoint>& points);

}  // namespace Kavo::Content
