// Registers the interface toolkit's component types and enumerations with the type registry,
// and the font loader with the resources module.
#include "engine/reflect/type_registry.h"
#include "engine/resources/resources.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace Engine {

// The registered name is a string of its own, so renaming the C++ enumeration does not change it.
// In each row here it is the C++ name after "Engine."; keep the names distinct.
MB_REGISTER_ENUM(RenderMode, "Engine.RenderMode");
MB_REGISTER_ENUM(ScaleMode, "Engine.ScaleMode");
MB_REGISTER_ENUM(ImageType, "Engine.ImageType");
MB_REGISTER_ENUM(FillMethod, "Engine.FillMethod");
MB_REGISTER_ENUM(TextAnchor, "Engine.TextAnchor");
MB_REGISTER_ENUM(HorizontalWrapMode, "Engine.HorizontalWrapMode");
MB_REGISTER_ENUM(VerticalWrapMode, "Engine.VerticalWrapMode");
MB_REGISTER_ENUM(SelectionTransition, "Engine.SelectionTransition");
MB_REGISTER_ENUM(SliderDirection, "Engine.SliderDirection");
MB_REGISTER_ENUM(ContentType, "Engine.ContentType");
MB_REGISTER_ENUM(MovementType, "Engine.MovementType");
MB_REGISTER_ENUM(GridCorner, "Engine.GridCorner");
MB_REGISTER_ENUM(GridAxis, "Engine.GridAxis");
MB_REGISTER_ENUM(GridConstraint, "Engine.GridConstraint");
MB_REGISTER_ENUM(FitMode, "Engine.FitMode");

// Component types follow the same naming pattern as the enumerations. Shared types such as Graphic
// and LayoutGroup have entries of their own beside the more specific ones.
MB_REGISTER_TYPE(RectTransform, "Engine.RectTransform");
MB_REGISTER_TYPE(Canvas, "Engine.Canvas");
MB_REGISTER_TYPE(CanvasGroup, "Engine.CanvasGroup");
MB_REGISTER_TYPE(Graphic, "Engine.Graphic");
MB_REGISTER_TYPE(RectMask2D, "Engine.RectMask2D");
MB_REGISTER_TYPE(Image, "Engine.Image");
MB_REGISTER_TYPE(Text, "Engine.Text");
MB_REGISTER_TYPE(Selectable, "Engine.Selectable");
MB_REGISTER_TYPE(Button, "Engine.Button");
MB_REGISTER_TYPE(Slider, "Engine.Slider");
MB_REGISTER_TYPE(InputField, "Engine.InputField");
MB_REGISTER_TYPE(ScrollRect, "Engine.ScrollRect");
MB_REGISTER_TYPE(LayoutElement, "Engine.LayoutElement");
MB_REGISTER_TYPE(LayoutGroup, "Engine.LayoutGroup");
MB_REGISTER_TYPE(HorizontalOrVerticalLayoutGroup, "Engine.HorizontalOrVerticalLayoutGroup");
MB_REGISTER_TYPE(HorizontalLayoutGroup, "Engine.HorizontalLayoutGroup");
MB_REGISTER_TYPE(VerticalLayoutGroup, "Engine.VerticalLayoutGroup");
MB_REGISTER_TYPE(GridLayoutGroup, "Engine.GridLayoutGroup");
MB_REGISTER_TYPE(ContentSizeFitter, "Engine.ContentSizeFitter");
// C++ keeps no parameter names at run time, so they are given here as strings. An entry belongs to
// a class and method together: SetAlpha is listed for both Graphic and CanvasGroup, and SetText
// for both Text and InputField.
MB_METHOD_PARAMS(Graphic, SetColor, "color");
MB_METHOD_PARAMS(Graphic, SetAlpha, "alpha");
MB_METHOD_PARAMS(CanvasGroup, SetAlpha, "alpha");
MB_METHOD_PARAMS(Image, SetFillAmount, "amount");
MB_METHOD_PARAMS(Text, SetText, "value");
MB_METHOD_PARAMS(Selectable, SetInteractable, "value");
MB_METHOD_PARAMS(Slider, SetValue, "value");
MB_METHOD_PARAMS(InputField, SetText, "value");

namespace {
// Constructing this object is what registers the loader; nothing reads it afterwards. It is built
// during static initialization, whose order across source files is not fixed, so code in another
// file's static initializers cannot count on fonts being loadable yet.
const AssetLoaderRegistration s_font(
    Font::kAssetType, {".ttf", ".otf"},
    [](const std::filesystem::path& file, const std::string& path) -> std::shared_ptr<Asset> {
      auto f = Font::FromFile(file.string());
      // The asset keeps the path the loader was asked with, not the location of the file it was
      // read from.
      f->path = path;
      return f;
    },
    AssetLoaderOptions{true});
}  // namespace

}  // namespace Engine
