/*
 * Measures the current screen in two ways, by control rectangles and by rendered pixels, and turns
 * what it finds into lines of text. The layout check gathers the controls that
 * ScriptRunner::TapPoint accepts, plus those centred off the screen, and compares their rectangles
 * with the screen and with each other. The contrast check is split in two: MeasureLabels renders
 * the frame with and without its texts and returns numbers, and ContrastFaults only judges those
 * numbers. Nothing is kept between calls, but measuring switches the texts off for a moment, so it
 * must not run in the middle of a frame's drawing.
 */
#include "app/screen_audit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "app/script_runner.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace Mossbrick {

using namespace Engine;

namespace {

// Rounds to whole pixels, so a rectangle at 10.4, 20.6 of 100 by 50 is written as (10,21 100x50).
std::string Describe(const Vec4& r) {
  auto n = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
  return "(" + n(r.x) + "," + n(r.y) + " " + n(r.z) + "x" + n(r.w) + ")";
}

// The canvas an element is sorted with: the nearest enabled canvas that sorts on its own.
const Canvas* SortingCanvas(SceneObject* o) {
  // The walk starts at the object itself, so an element that carries its own sorting canvas is
  // judged by that one. Disabled canvases are passed over, and null means none was found.
  for (SceneObject* p = o; p; p = p->Parent())
    if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled() && c->IsSortingRoot()) return c;
  return nullptr;
}

// An object counts as within itself.
bool IsWithin(SceneObject* o, SceneObject* ancestor) {
  for (SceneObject* p = o; p; p = p->Parent())
    if (p == ancestor) return true;
  return false;
}

// Hierarchy order of every active object: within a canvas, later objects are drawn over earlier.
std::map<std::uint64_t, int> DrawOrder() {
  // Inactive objects are left out, so a lookup by id can miss; CoveredAt then uses -1, which
  // places the object below those that are listed.
  std::map<std::uint64_t, int> order;
  int i = 0;
  World::ForEachObject(
      [&](SceneObject& o) {
        order[o.Id()] = i++;
        return true;
      },
      false);
  return order;
}

// True when an element drawn after `o` catches the pointer at `point`: a dimmed layer, a box or
// a panel lies over it.
bool CoveredAt(SceneObject* o, Vec2 point, const std::map<std::uint64_t, int>& order) {
  const auto hits = EventSystem::Current().RaycastAll(point);
  if (hits.empty()) return false;
  SceneObject* top = hits.front().gameObject.Get();
  // A hit on the element's own parent or child is no cover: a label inside a button is normally
  // caught by the button.
  if (!top || IsWithin(o, top) || IsWithin(top, o)) return false;
  const Canvas* a = SortingCanvas(o);
  const Canvas* b = SortingCanvas(top);
  if (a != b) {
    // An element without a sorting canvas is treated as order 0. Hierarchy order decides only when
    // both canvases have the same order; otherwise a box on order 10 covers a label on order 0
    // wherever they stand in the tree.
    const int sa = a ? a->sortingOrder : 0, sb = b ? b->sortingOrder : 0;
    if (sa != sb) return sb > sa;
  }
  auto find = [&](SceneObject* x) {
    auto it = order.find(x->Id());
    return it == order.end() ? -1 : it->second;
  };
  return find(top) > find(o);
}

// The width or height of the shared area comes out negative when the rectangles lie apart. Both
// must exceed the tolerance, so with a tolerance of 1, neighbours that share a strip 0.5 pixels
// wide pass.
bool Overlap(const Vec4& a, const Vec4& b, float tolerance) {
  const float w = std::min(a.x + a.z, b.x + b.z) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.w, b.y + b.w) - std::max(a.y, b.y);
  return w > tolerance && h > tolerance;
}

}  // namespace

std::vector<ScreenAudit::Control> ScreenAudit::ReachableControls() {
  std::vector<Control> out;
  World::ForEachObject(
      [&](SceneObject& o) {
        for (Selectable* s : o.GetComponents<Selectable>()) {
          if (!s->IsActiveAndEnabled() || !s->IsInteractable()) continue;
          Vec2 point;
          if (!ScriptRunner::TapPoint(&o, point, nullptr)) {
            // A control whose centre is off the screen is still one a child should reach.
            auto* rt = dynamic_cast<RectTransform*>(o.GetTransform());
            if (!rt) continue;
            const Vec4 r = rt->ScreenRect();
            const Vec2 c(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
            const bool offScreen = c.x < 0 || c.y < 0 || c.x >= Screen::Width() || c.y >= Screen::Height();
            if (offScreen) out.push_back({o.Path(), r});
            // What remains here failed for another reason, such as being covered, and a child
            // cannot reach it at present.
            continue;
          }
          if (auto* rt = dynamic_cast<RectTransform*>(o.GetTransform())) out.push_back({o.Path(), rt->ScreenRect()});
          // One entry per object is enough. A second one for another Selectable on the same object
          // would be reported as overlapping the first.
          break;
        }
        return true;
      },
      false);
  return out;
}

std::vector<std::string> ScreenAudit::LayoutFaults(float tolerance) {
  std::vector<std::string> faults;
  const auto controls = ReachableControls();
  const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  for (const Control& c : controls) {
    const Vec4& r = c.rect;
    if (r.x < -tolerance || r.y < -tolerance || r.x + r.z > w + tolerance || r.y + r.w > h + tolerance)
      faults.push_back(c.path + " " + Describe(r) + " reaches past the screen's edge");
  }
  // Starting j after i compares each pair once and keeps a control from being compared with
  // itself.
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      if (Overlap(controls[i].rect, controls[j].rect, tolerance))
        faults.push_back(controls[i].path + " " + Describe(controls[i].rect) + " overlaps " + controls[j].path + " " +
                         Describe(controls[j].rect));
  return faults;
}

// Undoes the sRGB curve of each channel before weighting, since contrast is defined on linear
// light. Black gives 0 and white gives 1.
double ScreenAudit::Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto lin = [](std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The order of the arguments does not matter. Black on white gives 1.05 / 0.05 = 21, and equal
// luminances give 1.
double ScreenAudit::ContrastRatio(double a, double b) {
  const double hi = std::max(a, b), lo = std::min(a, b);
  return (hi + 0.05) / (lo + 0.05);
}

std::vector<ScreenAudit::Label> ScreenAudit::MeasureLabels() {
  const auto order = DrawOrder();
  std::vector<Text*> texts;
  World::ForEachObject(
      [&](SceneObject& o) {
        for (Text* t : o.GetComponents<Text>()) {
          if (!t->IsActiveAndEnabled() || t->text.empty() || t->color.a <= 0.01f) continue;
          auto* rt = dynamic_cast<RectTransform*>(o.GetTransform());
          const Canvas* canvas = SortingCanvas(&o);
          if (!rt || !canvas || !canvas->IsOverlay()) continue;
          const Vec4 r = rt->ScreenRect();
          if (CoveredAt(&o, Vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f), order)) continue;
          texts.push_back(t);
        }
        return true;
      },
      false);

  // The two captures must differ in nothing but the texts, because each pixel that changed is
  // taken for a glyph pixel.
  const PixelImage shown = Renderer::CaptureFrame();
  for (Text* t : texts) t->SetEnabled(false);
  const PixelImage bare = Renderer::CaptureFrame();
  // The texts come back on before any return below. Only enabled ones were collected, so switching
  // them on restores what was there.
  for (Text* t : texts) t->SetEnabled(true);

  std::vector<Label> out;
  if (shown.Empty() || bare.Empty() || shown.width != bare.width || shown.height != bare.height) return out;
  const int W = shown.width, H = shown.height;
  for (Text* t : texts) {
    const Vec4 r = dynamic_cast<RectTransform*>(t->GetTransform())->ScreenRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(r.x))), x1 = std::min(W, static_cast<int>(std::ceil(r.x + r.z)));
    // Device rows run from the top.
    const int y0 = std::max(0, static_cast<int>(std::floor(H - (r.y + r.w))));
    // Screen rectangles count from the bottom and image rows from the top: with H = 1080, a label
    // at y 100 and 50 high covers rows 930 up to 980.
    const int y1 = std::min(H, static_cast<int>(std::ceil(H - r.y)));
    struct Px {
      double diff, fg, bg;
    };
    std::vector<Px> px;
    double maxDiff = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Color32 a = shown.At(x, y), b = bare.At(x, y);
        const double la = Luminance(a.r, a.g, a.b), lb = Luminance(b.r, b.g, b.b);
        const double d = std::abs(la - lb);
        if (d <= 0) continue;
        px.push_back({d, la, lb});
        maxDiff = std::max(maxDiff, d);
      }
    Label label{t->Owner()->Path(), t->text, t->fontSize, 0, t->fontSize >= kLargeTextSize ? 3.0 : 4.5, 0};
    // The text's own colour is read where the glyphs are solid (the pixels that changed nearly
    // as much as the most changed one); it is then set against what lies behind every pixel the
    // glyphs cover, so a lighter band or picture behind part of the text counts.
    std::vector<double> cores;
    for (const Px& p : px)
      if (p.diff >= maxDiff * 0.9) cores.push_back(p.fg);
    // Empty only when no pixel changed, as the most changed pixel otherwise qualifies. Such a
    // label has no contrast to measure and is left out of the result.
    if (cores.empty()) continue;
    // The median keeps a few odd pixels from setting the text colour, and nth_element finds it
    // without a full sort.
    std::nth_element(cores.begin(), cores.begin() + cores.size() / 2, cores.end());
    const double fg = cores[cores.size() / 2];
    std::vector<double> ratios;
    // Pixels that changed by less than a quarter of the maximum are faint glyph edges and are not
    // counted.
    for (const Px& p : px)
      if (p.diff >= maxDiff * 0.25) ratios.push_back(ContrastRatio(fg, p.bg));
    std::sort(ratios.begin(), ratios.end());
    // The low end, not the single worst pixel: 5 % of the glyphs may sit on a stray edge.
    label.ratio = ratios[ratios.size() / 20];
    label.pixels = static_cast<int>(ratios.size());
    out.push_back(std::move(label));
  }
  return out;
}

std::vector<std::string> ScreenAudit::ContrastFaults(const std::vector<Label>& labels) {
  std::vector<std::string> faults;
  for (const Label& l : labels) {
    // The small slack lets a ratio that equals its limit pass despite rounding.
    if (l.ratio + 1e-9 >= l.required) continue;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", l.ratio);
    faults.push_back(l.path + " \"" + l.text + "\" (" + std::to_string(l.fontSize) + " px) reads at " + ratio +
                     " : 1, needs " + (l.required >= 4.5 ? "4.5" : "3") + " : 1");
  }
  return faults;
}

}  // namespace Mossbrick
