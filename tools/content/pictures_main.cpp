// Draws the game's pictures from the JSON description written by the content generators.
//
//   mb_content_pictures <pictures.json> <resources folder>
//
// Each picture is {"path", "w", "h", "ss", "background", "items"}; it is saved as
// <resources folder>/<path>.png. Items are drawn in order; coordinates are pixels of the final
// picture, origin top left, y down:
//   {"t":"poly", "pts":[[x,y],...], "fill":[r,g,b,a], "stroke":[r,g,b,a], "width":w, "closed":bool}
//   {"t":"grad", "rect":[x,y,w,h], "top":[r,g,b,a], "bottom":[r,g,b,a]}
//   {"t":"text", "x", "y", "s":"...", "size":px, "color":[r,g,b,a], "bold":bool,
//    "align":"l|c|r", "valign":"t|m|b"}
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/content/picture_canvas.h"

using Kavo::Content::FontCache;
using Kavo::Content::PictureCanvas;
using Kavo::Content::Point;
using nlohmann::json;

namespace {

// Anything but an array of at least three numbers' length yields the fallback. A missing fourth
// entry means opaque: [10,20,30] becomes 10, 20, 30, 255. Entries belong in 0 to 255, as the cast
// keeps only the low eight bits.
SDL_Color ReadColor(const json& value, SDL_Color fallback) {
  if (!value.is_array() || value.size() < 3) return fallback;
  const auto c = [&](size_t i, int d) { return static_cast<Uint8>(i < value.size() ? value[i].get<int>() : d); };
  return SDL_Color{c(0, 0), c(1, 0), c(2, 0), c(3, 255)};
}

std::vector<Point> ReadPoints(const json& value) {
  std::vector<Point> points;
  // A pair with fewer than two entries makes at() throw, which main reports as a failure of the
  // whole picture.
  for (const json& p : value) points.push_back(Point{p.at(0).get<float>(), p.at(1).get<float>()});
  return points;
}

// Only the first letter counts, so "center" works like "c".
char ReadAlign(const json& item, const char* key, char fallback) {
  const std::string s = item.value(key, std::string());
  return s.empty() ? fallback : s[0];
}

// Returns an empty text on success, else what went wrong.
std::string DrawItem(PictureCanvas& canvas, FontCache& fonts, const json& item) {
  const std::string type = item.value("t", std::string());
  if (type == "poly") {
    const std::vector<Point> points = ReadPoints(item.at("pts"));
    // Fill and stroke are both optional. The fill goes first so that the outline lies on top of
    // it.
    if (item.contains("fill")) canvas.FillPolygon(points, ReadColor(item["fill"], SDL_Color{0, 0, 0, 255}));
    if (item.contains("stroke"))
      canvas.StrokePolyline(points, item.value("width", 2.0f), ReadColor(item["stroke"], SDL_Color{0, 0, 0, 255}),
                            item.value("closed", false));
    return {};
  }
  if (type == "grad") {
    const json& r = item.at("rect");
    canvas.FillGradient(r.at(0).get<float>(), r.at(1).get<float>(), r.at(2).get<float>(), r.at(3).get<float>(),
                        ReadColor(item.at("top"), SDL_Color{}), ReadColor(item.at("bottom"), SDL_Color{}));
    return {};
  }
  if (type == "text") {
    // DrawText does not enlarge glyphs, so the font is opened at the oversized size: 32 with a
    // supersample of 3 opens at 96 and is 32 again after saving. The cache key is this scaled
    // size.
    const int size = item.value("size", 32) * canvas.Supersample();
    TTF_Font* font = fonts.Get(item.value("bold", false), size);
    if (!font) return std::string("font: ") + TTF_GetError();
    if (!canvas.DrawText(font, item.at("s").get<std::string>(), item.at("x").get<float>(), item.at("y").get<float>(),
                         ReadColor(item.value("color", json()), SDL_Color{0, 0, 0, 255}), ReadAlign(item, "align", 'l'),
                         ReadAlign(item, "valign", 't')))
      return std::string("text: ") + TTF_GetError();
    return {};
  }
  // An unknown type is an error rather than skipped, so a misspelt item fails its picture.
  return "unknown item type '" + type + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <pictures.json> <resources folder>\n", argv[0]);
    // 2 stands for wrong usage; failures while running return 1.
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  json doc;
  try {
    doc = json::parse(in);
  } catch (const json::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  // No SDL subsystem is needed, because the software renderer draws into memory and opens no
  // window.
  if (SDL_Init(0) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "SDL start failed: %s\n", SDL_GetError());
    return 1;
  }
  int failures = 0;
  {
    // The enclosing block ends before TTF_Quit, so the cache closes its fonts while SDL_ttf is
    // still running. The document may name its own font files.
    FontCache fonts(doc.value("font_regular", std::string("/usr/share/fonts/truetype/nanum/NanumGothic.ttf")),
                    doc.value("font_bold", std::string("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf")));
    const std::string root = argv[2];
    for (const json& picture : doc.at("pictures")) {
      const std::string path = picture.value("path", std::string());
      // Each picture has its own try, so one that fails is reported and counted while the rest are
      // still drawn.
      try {
        // Without their keys, the supersample is 3 and the background fully transparent.
        PictureCanvas canvas(picture.at("w").get<int>(), picture.at("h").get<int>(), picture.value("ss", 3),
                             ReadColor(picture.value("background", json()), SDL_Color{0, 0, 0, 0}));
        // Has to come before the first item, since the drawing methods need a renderer.
        if (!canvas.IsValid()) throw std::runtime_error(SDL_GetError());
        for (const json& item : picture.at("items")) {
          const std::string problem = DrawItem(canvas, fonts, item);
          // Leaves before SavePng, so a picture with a bad item is not written half drawn.
          if (!problem.empty()) throw std::runtime_error(problem);
        }
        // The path may contain subfolders, which SavePng creates.
        if (!canvas.SavePng(root + "/" + path + ".png")) throw std::runtime_error(IMG_GetError());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        ++failures;
      }
    }
  }
  TTF_Quit();
  SDL_Quit();
  // One failed picture is enough for exit code 1, even though the others were saved.
  return failures == 0 ? 0 : 1;
}
