/*
 * Lays out a label at the screen's pixel size and draws it run by run. PixelScale links element
 * units to pixels: sizes are multiplied by it before opening a font or wrapping, and results are
 * divided by it on the way back. LayoutFor keeps the last layout and rebuilds it only when one of
 * its inputs changes. Draw then aligns the lines in pixels, counted down from the rectangle's top,
 * and adds the caret.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/text_cache.h"

namespace Engine {

float Text::PixelScale() const {
  const float s = std::abs(GetTransform()->LossyScale().y);
  // A collapsed scale counts as 1, because callers divide by the result.
  return s > 1e-4f ? s : 1.0f;
}

FontHandle Text::FontAtPixelSize(int pixelSize) const {
  const auto& f = font ? font : Font::Default();
  // Handle 0 means no font; Draw and PreferredWidth return early on it.
  if (!f || f->file.empty()) return 0;
  return FontRaster::Open(f->file, std::max(1, pixelSize));
}

// The reference points at the single cached layout, so a later call with other inputs overwrites
// what it shows.
const TextLayout& Text::LayoutFor(FontHandle fh, float wrapPixels) const {
  // The small addition keeps rounding noise from costing a pixel: 199.995 still becomes 200. Whole
  // pixels also spare a new layout for tiny changes of width.
  LayoutKey key{DisplayedText(), fh, static_cast<int>(std::floor(wrapPixels + 0.01f)), lineSpacing, supportRichText};
  if (!_hasLayout || !(key == _layoutKey)) {
    _layout = LayoutText(ParseRichText(key.text, supportRichText), fh, static_cast<float>(key.wrap), lineSpacing);
    // The key is moved only after the layout has read its text.
    _layoutKey = std::move(key);
    _hasLayout = true;
  }
  return _layout;
}

const TextLayout& Text::CurrentLayout() const {
  const float s = PixelScale();
  const FontHandle fh = FontAtPixelSize(static_cast<int>(std::lround(fontSize * s)));
  const RectTransform* rt = GetRectTransform();
  const float width = rt ? rt->Rect().z * s : 0;
  // A wrap width of 0 stands for no wrapping, so a wrapped text in an empty rectangle gets at
  // least 1.
  return LayoutFor(fh, horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(1.0f, width) : 0);
}

float Text::PreferredWidth() const {
  const float s = PixelScale();
  const FontHandle fh = FontAtPixelSize(static_cast<int>(std::lround(fontSize * s)));
  if (!fh) return 0;
  // Laid out apart from the cache, so asking for the width does not displace the layout used for
  // drawing.
  const TextLayout layout = LayoutText(ParseRichText(DisplayedText(), supportRichText), fh, 0, lineSpacing);
  return layout.maxWidth / s;
}

float Text::PreferredHeight() const {
  const TextLayout& layout = CurrentLayout();
  // Counts all lines, even those Draw would cut off: 3 lines of 20 pixels at scale 2 give 30
  // units.
  return static_cast<float>(layout.lines.size() * layout.lineHeight) / PixelScale();
}

void Text::Draw(UiDrawContext& ctx) {
  const RectTransform* rt = GetRectTransform();
  if (!rt) return;
  const float s = PixelScale();
  const int pixelSize = static_cast<int>(std::lround(fontSize * s));
  const FontHandle fh = FontAtPixelSize(pixelSize);
  if (!fh) return;
  const Vec4 r = rt->Rect();
  const TextLayout& layout =
      LayoutFor(fh, horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(1.0f, r.z * s) : 0);
  if (layout.lines.empty() && !caretVisible) return;
  const float rectW = r.z * s, rectH = r.w * s;
  std::size_t count = layout.lines.size();
  if (count > 0 && verticalOverflow == VerticalWrapMode::Truncate && layout.lineHeight > 0) {
    // A height of 50 with lines of 20 fits two. The half pixel forgives rounding: 59.6 still fits
    // three.
    const auto fit = static_cast<std::size_t>(std::floor((rectH + 0.5f) / layout.lineHeight));
    // The first line always shows: a label a little too low for the font still says something.
    count = std::clamp<std::size_t>(fit, 1, count);
  }
  // An empty text still has the one line the caret stands on.
  const float totalH = static_cast<float>(std::max<std::size_t>(count, 1) * layout.lineHeight);
  const int a = static_cast<int>(alignment);
  // Relies on the enum's row-by-row order: MiddleRight is 5, so column 2 and row 1.
  const int column = a % 3, row = a / 3;
  // Top of the first line, in pixels below the rectangle's top edge.
  const float top = row == 0 ? 0 : row == 1 ? (rectH - totalH) * 0.5f : rectH - totalH;
  const Vec4 base = DrawColor(ctx.alpha);
  // A straight, unrotated text on an overlay is copied pixel for pixel.
  Vec3 corners[4];
  rt->GetWorldCorners(corners);
  // The direct copy needs upright edges, no camera and no mirroring; anything else goes through
  // DrawLocalRect.
  const bool straight = !ctx.camera && std::abs(corners[0].x - corners[1].x) < 1e-3f &&
                        std::abs(corners[0].y - corners[3].y) < 1e-3f && corners[3].x > corners[0].x;
  for (std::size_t i = 0; i < count; ++i) {
    const TextLine& line = layout.lines[i];
    const float lineX = column == 0 ? 0 : column == 1 ? std::floor((rectW - line.width) * 0.5f) : rectW - line.width;
    const float lineTop = std::floor(top + static_cast<float>(i * layout.lineHeight));
    for (const TextRun& run : line.runs) {
      // A tag replaces the label's own colour but not the tint or the alpha, so state colours and
      // fades reach tagged text too.
      Vec4 c = run.hasColor ? Vec4(Vec3(run.color) * Vec3(Tint()), run.color.a * Tint().a * ctx.alpha) : base;
      const Color32 c32 = ToColor32(c);
      if (c32.a == 0) continue;
      const Texture* tex = TextCache::Get(fh, run.text, c32);
      if (!tex) continue;
      // The run's colour was already passed to TextCache::Get, so drawing uses white and carries
      // only the alpha.
      const Color32 alphaOnly{255, 255, 255, c32.a};
      if (straight) {
        const Vec2 lowerLeft(corners[1].x + lineX + run.x, corners[1].y - lineTop - tex->Height());
        ctx.painter.DrawImage(tex->DeviceTexture(), tex->Width(), tex->Height(), lowerLeft, alphaOnly);
      } else {
        // Converts pixels back to units and flips the direction: lines count downwards, while
        // local y grows upwards.
        const Vec4 local(r.x + (lineX + run.x) / s, r.y + r.w - (lineTop + tex->Height()) / s, tex->Width() / s,
                         tex->Height() / s);
        DrawLocalRect(ctx, local, tex->DeviceTexture(), Vec4(0, 0, 1, 1), alphaOnly);
      }
    }
  }
  if (caretVisible) {
    // After the last shown line's last character; at the aligned start of an empty text.
    const float width = count > 0 ? static_cast<float>(layout.lines[count - 1].width) : 0.0f;
    const float lineX = column == 0 ? 0 : column == 1 ? std::floor((rectW - width) * 0.5f) : rectW - width;
    const float lineTop = std::floor(top + static_cast<float>((count > 0 ? count - 1 : 0) * layout.lineHeight));
    // At least 2 pixels wide, growing with the font: size 42 gives 3.
    const float caretW = std::max(2.0f, std::round(static_cast<float>(pixelSize) / 14.0f));
    // Held inside the right edge, so on a full line the caret overlaps the end of the text instead
    // of leaving the rectangle.
    const float caretX = std::min(lineX + width + 1, std::max(0.0f, rectW - caretW));
    const Vec4 local(r.x + caretX / s, r.y + r.w - (lineTop + static_cast<float>(layout.lineHeight)) / s, caretW / s,
                     static_cast<float>(layout.lineHeight) / s);
    DrawLocalRect(ctx, local, 0, Vec4(0, 0, 1, 1), ToColor32(base));
  }
}

}  // namespace Engine
