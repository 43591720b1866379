#pragma once
// A text label: a string (with optional colour tags) in a font, size and colour, aligned in its
// rectangle, wrapped at its width or overflowing it. Glyphs are rasterised at the screen's pixel
// size (font size x canvas scale) so text stays sharp, and each run is cached as a texture.
#include <memory>
#include <string>

#include "engine/platform/fonts.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight)
BOOST_DEFINE_ENUM_CLASS(HorizontalWrapMode, Wrap, Overflow)
BOOST_DEFINE_ENUM_CLASS(VerticalWrapMode, Truncate, Overflow)

class Text : public Graphic {
 public:
  std::string text;
  std::shared_ptr<Font> font;  // null: the default font
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1;
  bool supportRichText = true;
  // Set by an input field while it is focused and its caret is in the visible half of a blink:
  // a bar in the text's colour after the last character. Never stored in a scene file.
  bool caretVisible = false;

  Text() { raycastTarget = false; }

  const std::string& GetText() const { return text; }
  void SetText(std::string value) { text = std::move(value); }

  void Draw(UiDrawContext& context) override;
  // Unwrapped width and wrapped height, in the element's units.
  float PreferredWidth() const override;
  float PreferredHeight() const override;

  // The layout at the current size (pixels); for tests and input fields.
  const TextLayout& CurrentLayout() const;
  // Pixels per unit of the element (the canvas scale on overlays).
  float PixelScale() const;
  FontHandle FontAtPixelSize(int pixelSize) const;

 protected:
  // What is drawn: input fields show a masked or composed string in their text label.
  virtual std::string DisplayedText() const { return text; }

 private:
  const TextLayout& LayoutFor(FontHandle font, float wrapPixels) const;

  struct LayoutKey {
    std::string text;
    FontHandle font = 0;
    int wrap = 0;
    float lineSpacing = 1;
    bool rich = true;
    bool operator==(const LayoutKey&) const = default;
  };
  mutable LayoutKey _layoutKey;
  mutable TextLayout _layout;
  mutable bool _hasLayout = false;
};
BOOST_DESCRIBE_STRUCT(Text, (Graphic),
                      (text, font, fontSize, alignment, horizontalOverflow, verticalOverflow, lineSpacing, supportRichText,
                       SetText))

}  // namespace Engine
