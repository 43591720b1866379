// Texts and text entry: colour tags, line breaking of Korean text, and the input field's typing,
// IME composition, masking and limits.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "engine/platform/fonts.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_cache.h"
#include "engine/ui/text_layout.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

TEST(RichText, ColourTagsBecomeSpans) {
  struct Case {
    const char* text;
    const char* plain;
    std::vector<std::pair<std::string, Vec4>> coloured;  // run text and colour (alpha < 0: own colour)
  };
  const Vec4 own(-1);
  const Case cases[] = {
      {"plain", "plain", {{"plain", own}}},
      {"a<color=red>b</color>c", "abc", {{"a", own}, {"b", {1, 0, 0, 1}}, {"c", own}}},
      {"<color=#00ff0080>초록</color>", "초록", {{"초록", {0, 1, 0, 128 / 255.0f}}}},
      {"<color=#ff0000>x<color=blue>y</color>z</color>", "xyz", {{"x", {1, 0, 0, 1}}, {"y", {0, 0, 1, 1}}, {"z", {1, 0, 0, 1}}}},
      {"<color=nonsense>x</color>", "<color=nonsense>x", {{"<color=nonsense>x", own}}},
      {"<b>굵게</b>", "굵게", {{"굵게", own}}},
      {"1 < 2", "1 < 2", {{"1 < 2", own}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RichText r = ParseRichText(c.text);
    EXPECT_EQ(r.plain, c.plain);
    std::vector<std::pair<std::string, Vec4>> got;
    for (const auto& s : r.spans) got.emplace_back(r.plain.substr(s.begin, s.end - s.begin), s.hasColor ? s.color : own);
    ASSERT_EQ(got.size(), c.coloured.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.coloured[i].first);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i].second[k], c.coloured[i].second[k], 1e-3f);
    }
  }
}

// Whether ICU was in the process before any test ran: nothing links it, the first text that
// needs line breaking opens it.
const bool kIcuLoadedAtStart = dlopen(MB_ICU_UC_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;

TEST(LineBreaks, KoreanBreaksBetweenSyllablesAndAfterSpacesInByteOffsets) {
  EXPECT_FALSE(kIcuLoadedAtStart);
  struct Case {
    const char* text;
    std::vector<std::size_t> breaks;
  };
  const Case cases[] = {
      {"", {0}},
      {"ab cd", {3, 5}},
      {"가나다", {3, 6, 9}},
      // Never before closing punctuation, nor inside a number.
      {"블록이 생겨요!", {3, 6, 10, 13, 16, 20}},
      {"1,000원", {5, 8}},
      {"모스 bricks", {3, 7, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LineBreakOpportunities(c.text), c.breaks);
  }
  void* icu = dlopen(MB_ICU_UC_SONAME, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(icu, nullptr);
  if (icu) dlclose(icu);
  // Broken UTF-8 from outside still ends at the text's end.
  const std::string broken = "\xff\xfe가\xe1\x80";
  const auto b = LineBreakOpportunities(broken);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), broken.size());
}

class TextTest : public UiTest {};

TEST_F(TextTest, KoreanTextWrapsAtTheWidthWithoutLosingCharacters) {
  const FontHandle font = FontRaster::Open(Font::Default()->file, 30);
  ASSERT_NE(font, 0u);
  const std::string text = "모스브릭에서 블록을 모아 가구를 만들어 보세요. 문제를 풀면 블록이 생겨요!";
  const RichText rich = ParseRichText("<color=red>모스브릭</color>에서 블록을 모아 가구를 만들어 보세요. 문제를 풀면 블록이 생겨요!");
  for (float width : {120.0f, 300.0f, 700.0f}) {
    SCOPED_TRACE(width);
    const TextLayout layout = LayoutText(rich, font, width);
    std::string joined;
    for (const auto& line : layout.lines) {
      EXPECT_LE(line.width, width);
      for (const auto& run : line.runs) joined += run.text;
    }
    // Only the spaces at line ends go.
    std::string expected = text, got = joined;
    std::erase(expected, ' ');
    std::erase(got, ' ');
    EXPECT_EQ(got, expected);
    EXPECT_EQ(layout.lines.front().runs.front().text, "모스브릭");
    EXPECT_TRUE(layout.lines.front().runs.front().hasColor);
  }
  EXPECT_GT(LayoutText(rich, font, 120).lines.size(), LayoutText(rich, font, 700).lines.size());
  EXPECT_EQ(LayoutText(ParseRichText("한 줄\n두 줄"), font, 0).lines.size(), 2u);
}

TEST_F(TextTest, RenderedStringsAreCached) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* o = MakeBox(canvas, "Label", {100, 100}, {600, 100}, Vec4(1), false);
  auto* t = o->AddComponent<Text>();
  t->text = "캐시 확인";
  t->fontSize = 40;
  Frames(1);
  const int after = TextCache::RenderCount();
  Frames(3);
  EXPECT_EQ(TextCache::RenderCount(), after);
  t->text = "바뀐 글";
  Frames(1);
  EXPECT_EQ(TextCache::RenderCount(), after + 1);
}

// A score of sizes over a session keeps only the last few open; a handle whose font was closed
// measures and renders as it did when it is used again.
TEST_F(TextTest, OnlyTheFontSizesUsedLastStayOpen) {
  const std::string file = Font::Default()->file;
  const FontHandle first = FontRaster::Open(file, 21);
  ASSERT_NE(first, 0u);
  const int width = FontRaster::MeasureWidth(first, "블록 모으기");
  const PixelImage drawn = FontRaster::Render(first, "블록", Color32{});
  for (int size = 22; size < 46; ++size) ASSERT_NE(FontRaster::Open(file, size), 0u);
  EXPECT_LE(FontRaster::OpenFaces(), 8);
  EXPECT_EQ(FontRaster::Open(file, 21), first);
  EXPECT_EQ(FontRaster::MeasureWidth(first, "블록 모으기"), width);
  EXPECT_EQ(FontRaster::Render(first, "블록", Color32{}).rgba, drawn.rgba);
  EXPECT_LE(FontRaster::OpenFaces(), 8);
}

TEST_F(TextTest, TextsKeepOneCopyAndLongOnesNotShownForAWhileAreLetGo) {
  TextCache::Clear();
  const FontHandle font = FontRaster::Open(Font::Default()->file, 120);
  ASSERT_NE(font, 0u);
  const std::string line = "모스브릭에서 블록을 모아 가구를 만들어 보세요";
  const Texture* first = TextCache::Get(font, line, Color32{});
  ASSERT_TRUE(first);
  EXPECT_NE(first->DeviceTexture(), 0u);
  EXPECT_TRUE(first->Pixels().rgba.empty());  // the device holds the only copy
  // Far fewer than the entries always kept, but megabytes of pixels: the ones not drawn again go.
  std::size_t bytes = 0;
  for (int i = 0; bytes < (12u << 20); ++i) {
    const Texture* t = TextCache::Get(font, line + " " + std::to_string(i), Color32{});
    ASSERT_TRUE(t);
    bytes += static_cast<std::size_t>(t->Width()) * t->Height() * 4;
  }
  const int filled = TextCache::Size();
  for (int frame = 0; frame < 130; ++frame) {
    TextCache::Get(font, line, Color32{});
    TextCache::EndFrame();
  }
  EXPECT_LT(filled, 256);
  EXPECT_EQ(TextCache::Size(), 1);
  const int renders = TextCache::RenderCount();
  TextCache::Get(font, line, Color32{});
  EXPECT_EQ(TextCache::RenderCount(), renders);  // the one still shown was kept
}

class InputFieldTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = MakeBox(canvas, "Field", {100, 100}, {600, 80});
    field = o->AddComponent<InputField>();
    SceneObject* label = MakeBox(o, "Text", {0, 0}, {600, 80}, Vec4(0, 0, 0, 1), false);
    field->textComponent = Ref<Text>(label->AddComponent<Text>());
    SceneObject* hint = MakeBox(o, "Placeholder", {0, 0}, {600, 80}, Vec4(0.5f), false);
    auto* hintText = hint->AddComponent<Text>();
    hintText->text = "이름";
    field->placeholder = Ref<Graphic>(hintText);
    field->onEndEdit.AddListener([this](std::string s) { ended.push_back(s); });
    Click({200, 140});
  }
  static void Type(const std::string& s) {
    Input::InjectText(s);
    Frames();
  }
  static void Compose(const std::string& s) {
    Input::InjectComposition(s);
    Frames();
  }
  static void Key(KeyCode k) {
    Input::InjectKey(k, true);
    Input::InjectKey(k, false);
    Frames();
  }
  std::string Shown() const { return field->textComponent->text; }
  InputField* field = nullptr;
  std::vector<std::string> ended;
};

TEST_F(InputFieldTest, ImeCompositionShowsInPlaceAndCommits) {
  ASSERT_TRUE(field->IsFocused());
  EXPECT_TRUE(Platform::Current()->TextInputActive());
  EXPECT_TRUE(field->placeholder->Owner()->ActiveSelf());
  Type("모");
  Compose("ㅅ");
  EXPECT_EQ(Shown(), "모ㅅ");
  EXPECT_FALSE(field->placeholder->Owner()->ActiveSelf());
  Compose("스");
  EXPECT_EQ(field->text, "모");
  EXPECT_EQ(Shown(), "모스");
  // Backspace while composing belongs to the IME, not to the committed text.
  Key(KeyCode::Backspace);
  EXPECT_EQ(field->text, "모");
  Type("스");
  EXPECT_EQ(field->text, "모스");
  EXPECT_EQ(Shown(), "모스");
  Key(KeyCode::Backspace);
  EXPECT_EQ(field->text, "모");  // one whole syllable, not one byte
  // Leaving the field commits an unfinished syllable and ends the edit once.
  Compose("브");
  Key(KeyCode::Return);
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(field->text, "모브");
  EXPECT_EQ(ended, std::vector<std::string>{"모브"});
  EXPECT_FALSE(Platform::Current()->TextInputActive());
}

TEST_F(InputFieldTest, PasswordsAreMaskedPerCharacterAndLimitsCountCharacters) {
  field->contentType = ContentType::Password;
  field->characterLimit = 4;
  Type("ab");
  Compose("가");
  EXPECT_EQ(Shown(), "***");  // the composition is masked too
  Type("가나다");
  EXPECT_EQ(field->text, "ab가나");
  EXPECT_EQ(Shown(), "****");
  EXPECT_EQ(Utf8Length(field->text), 4);

  field->contentType = ContentType::IntegerNumber;
  field->characterLimit = 0;
  field->SetText("");
  Type("-12a3.4");
  EXPECT_EQ(field->text, "-1234");
  EXPECT_EQ(Shown(), "-1234");
}

// Columns of the field's box (device pixels, rows from the top) holding a dark pixel.
std::vector<int> DarkColumns(const PixelImage& frame) {
  std::vector<int> columns;
  for (int x = 100; x < 700; ++x)
    for (int y = 1080 - 180; y < 1080 - 100; ++y)
      if (frame.At(x, y).r < 128) {
        columns.push_back(x);
        break;
      }
  return columns;
}

TEST_F(InputFieldTest, CaretBlinksAfterTheTextWhileFocused) {
  field->textComponent->fontSize = 40;
  field->textComponent->color = Vec4(0, 0, 0, 1);
  Type("가나");
  const std::vector<int> on = DarkColumns(Renderer::CaptureFrame());
  ASSERT_FALSE(on.empty());
  // Half a blink later the caret is off: what goes is a thin bar right of every glyph.
  Frames(static_cast<int>(InputField::kCaretBlinkHalf * 60) + 1);
  EXPECT_FALSE(field->CaretShown());
  const std::vector<int> off = DarkColumns(Renderer::CaptureFrame());
  ASSERT_FALSE(off.empty());
  EXPECT_GT(on.back(), off.back());
  EXPECT_LE(on.back() - off.back(), 6);
  EXPECT_EQ(std::vector<int>(on.begin(), on.begin() + static_cast<std::ptrdiff_t>(off.size())), off);
  // Typing brings it back at once, after the new character.
  Type("다");
  EXPECT_TRUE(field->CaretShown());
  const std::vector<int> typed = DarkColumns(Renderer::CaptureFrame());
  EXPECT_GT(typed.back(), on.back());
  // An empty field draws it at the start (under the placeholder); a field that lost the focus
  // never shows it.
  field->SetText("");
  Frames();
  EXPECT_EQ(field->textComponent->caretVisible, field->CaretShown());
  Renderer::CaptureFrame();
  Key(KeyCode::Return);
  for (int i = 0; i < 4; ++i) {
    Frames(17);
    EXPECT_FALSE(field->CaretShown());
    EXPECT_FALSE(field->textComponent->caretVisible);
  }
  field->SetText("가나");
  Frames();
  EXPECT_EQ(DarkColumns(Renderer::CaptureFrame()).back(), off.back());
}

}  // namespace
}  // namespace Engine::Testing
