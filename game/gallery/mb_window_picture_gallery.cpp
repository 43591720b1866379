#include "game/gallery/mb_window_picture_gallery.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_logger.h"
#include "game/gallery/picture_album.h"
#include "game/shell/lobby_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbListItem_Picture, "Kavo.Mossbrick.MbListItem_Picture");
MB_REGISTER_TYPE(MbListItem_Reward, "Kavo.Mossbrick.MbListItem_Reward");
MB_REGISTER_TYPE(MbWindow_PictureGallery, "Kavo.Mossbrick.MbWindow_PictureGallery");

namespace {
// A kept picture read at the size `image` shows it, as its rows come: neither the whole picture
// nor a copy scaled from it is held, and the device copies it pixel for pixel.
std::shared_ptr<Engine::Sprite> SpriteShownBy(Engine::Image& image, const std::filesystem::path& file) {
  std::string error;
  auto texture = PictureAlbum::TextureShown(
      file, [&image](int width, int height) { return MbWindow_PictureGallery::ShownSize(image, width, height); }, &error);
  if (!texture) {
    Engine::Log::Warning("The picture could not be read: " + error);
    return nullptr;
  }
  return Engine::Sprite::Create(texture);
}
}  // namespace

void MbWindow_PictureGallery::Init() {
  if (Engine::Button* exit = TempExit.Get()) {
    if (_exitListener) exit->onClick.RemoveListener(_exitListener);
    _exitListener = exit->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::None);
    });
  }
  Engine::Ref<MbWindow_PictureGallery> self(this);
  if (Engine::Button* take = TryPictureButton.Get()) {
    if (_pictureListener) take->onClick.RemoveListener(_pictureListener);
    _pictureListener = take->onClick.AddListener([self] {
      KLogger::Write("사진찎음");
      if (self) self->TakePicture();
    });
  }
  if (Engine::Button* full = FullView.Get()) {
    if (_fullListener) full->onClick.RemoveListener(_fullListener);
    _fullListener = full->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self && self->FullView) self->FullView->Owner()->SetActive(false);
      // The whole picture (a full screen of pixels) is read again from its file when it is opened.
      if (self)
        if (Engine::Image* image = self->FullImage.Get()) image->SetSprite(nullptr);
    });
  }
}

void MbWindow_PictureGallery::OnEnable() {
  SubWindow::OnEnable();
  if (FullView) FullView->Owner()->SetActive(false);
  Say("");
  Refresh();
}

void MbWindow_PictureGallery::Say(const std::string& text) {
  if (Engine::Text* message = Message.Get()) {
    message->SetText(text);
    message->Owner()->SetActive(!text.empty());
  }
}

void MbWindow_PictureGallery::TakePicture() {
  std::string error;
  if (!PictureAlbum::TakeOfView(&error)) {
    Engine::Log::Warning("The picture could not be kept: " + error);
    Say("사진을 저장하지 못했어요. 저장 공간을 확인해 주세요.");
    return;
  }
  Say("");
  Refresh();
}

void MbWindow_PictureGallery::Refresh() {
  for (auto& item : _items)
    if (item) Engine::World::DestroyImmediate(item->Owner());
  _items.clear();
  const auto pictures = PictureAlbum::List();
  if (Engine::SceneObject* empty = Empty.Get()) empty->SetActive(pictures.empty());
  Engine::Transform* root = PictureRoot.Get();
  if (!root || pictures.empty() || !ResourceManager::LoadSceneObject(kPictureTemplate)) return;
  Engine::Ref<MbWindow_PictureGallery> self(this);
  for (const auto& picture : pictures) {
    Engine::SceneObject* o = ResourceManager::CreateSceneObject(kPictureTemplate, root);
    auto* item = o ? o->GetComponent<MbListItem_Picture>() : nullptr;
    if (!item) continue;
    item->_full = picture.full;
    // Only the thumbnails are read for the list; a full picture is read when it is opened.
    if (Engine::Image* icon = item->Icon.Get()) {
      auto texture = Engine::Texture::FromFile(picture.thumbnail.string());
      icon->SetSprite(texture ? Engine::Sprite::Create(texture) : nullptr);
    }
    if (auto* button = o->GetComponent<Engine::Button>()) {
      const auto full = picture.full;
      button->onClick.AddListener([self, full] {
        ShellHooks::PlayEffect("Click");
        if (self) self->OpenPicture(full);
      });
    }
    o->SetActive(true);
    _items.emplace_back(item);
  }
}

void MbWindow_PictureGallery::OpenPicture(const std::filesystem::path& full) {
  Engine::Image* image = FullImage.Get();
  std::shared_ptr<Engine::Sprite> sprite = image ? SpriteShownBy(*image, full) : nullptr;
  if (!sprite) {
    Say("사진을 열지 못했어요.");
    return;
  }
  image->SetSprite(sprite);
  if (FullView) FullView->Owner()->SetActive(true);
}

std::pair<int, int> MbWindow_PictureGallery::ShownSize(Engine::Image& image, int width, int height) {
  // Worked out as the image draws a sprite of that size (its aspect kept within its rectangle,
  // then placed on the screen), where the device takes the whole pixels of the size.
  const auto drawnAt = [&image](int w, int h) {
    Engine::PixelImage size;
    size.width = w;
    size.height = h;
    const auto saved = image.GetSprite();
    image.SetSprite(Engine::Sprite::Create(std::make_shared<Engine::Texture>(std::move(size))));
    const Engine::Vec4 r = image.DrawnRect();
    image.SetSprite(saved);
    const Engine::Mat4 m = image.GetTransform()->LocalToWorldMatrix();
    const Engine::Vec3 corner(m * Engine::Vec4(r.x, r.y, 0, 1)), top(m * Engine::Vec4(r.x, r.y + r.w, 0, 1)),
        right(m * Engine::Vec4(r.x + r.z, r.y, 0, 1));
    return std::pair{static_cast<int>(right.x - corner.x), static_cast<int>(top.y - corner.y)};
  };
  const auto [w, h] = drawnAt(width, height);
  // Rounding may draw a picture of the shown size a pixel off it: the neighbouring sizes that
  // draw at exactly their own size are taken instead.
  for (const int dw : {0, -1, 1})
    for (const int dh : {0, -1, 1})
      if (w + dw > 0 && h + dh > 0 && drawnAt(w + dw, h + dh) == std::pair{w + dw, h + dh}) return {w + dw, h + dh};
  return {w, h};
}

}  // namespace Kavo::Mossbrick
