#pragma once
// MbWindow_PictureGallery: the lobby's picture gallery. The take-a-picture button keeps a picture
// of the house as it is on screen (without the interface) in the album; the gallery shows the
// album's thumbnails newest first, opens one at full size on a tap, and says so when there are
// none. MbListItem_Picture is one thumbnail, MbListItem_Reward one reward picture.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/ui/k_window_base.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbListItem_Picture : public KListItem_base {
 public:
  Engine::Ref<Engine::Image> Icon;
  std::filesystem::path _full;

  BOOST_DESCRIBE_CLASS(MbListItem_Picture, (KListItem_base), (Icon), (), ())
};

class MbListItem_Reward : public KListItem_base {
 public:
  Engine::Ref<Engine::Image> Icon;

  BOOST_DESCRIBE_CLASS(MbListItem_Reward, (KListItem_base), (Icon), (), ())
};

class MbWindow_PictureGallery : public SubWindow {
 public:
  static constexpr const char* kPictureTemplate = "04. Prefab/GalleryPicture";

  Engine::Ref<Engine::Button> TempExit;
  Engine::Ref<Engine::Button> TryPictureButton;
  // The list of thumbnails, the notice shown when there are none, and the full-size view (a
  // button over the gallery that closes itself on a tap) with its picture.
  Engine::Ref<Engine::Transform> PictureRoot;
  Engine::Ref<Engine::SceneObject> Empty;
  Engine::Ref<Engine::Button> FullView;
  Engine::Ref<Engine::Image> FullImage;
  // What the child is told when a picture could not be kept.
  Engine::Ref<Engine::Text> Message;

  void Init() override;
  // Keeps a picture of the house and shows it first in the list.
  void TakePicture();
  // Rebuilds the list from the album.
  void Refresh();
  // Shows a kept picture at full size.
  void OpenPicture(const std::filesystem::path& full);
  // The size in pixels at which `image` draws a sprite of `width` x `height`.
  static std::pair<int, int> ShownSize(Engine::Image& image, int width, int height);

  std::vector<Engine::Ref<MbListItem_Picture>> _items;

  BOOST_DESCRIBE_CLASS(MbWindow_PictureGallery, (SubWindow),
                       (TempExit, TryPictureButton, PictureRoot, Empty, FullView, FullImage, Message, TakePicture,
                        Refresh),
                       (), ())

 protected:
  void OnEnable() override;

 private:
  void Say(const std::string& text);
  int _exitListener = 0;
  int _pictureListener = 0;
  int _fullListener = 0;
};

}  // namespace Kavo::Mossbrick
