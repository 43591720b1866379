/*
 * Runs the making board from the chosen recipe to the finished piece. OnEnable reads
 * MbListItem_Furniture::Selected, lays out the recipe's variant pictures and instantiates its
 * outline drawing under PlayGround. The make button stays hidden until the ActiveMakeButton event
 * arrives, and OnClick_Make then checks the outlines again before it adds the piece, raises
 * SetRealBlockCount and saves. OnDisable empties the play ground and calls
 * DotLine_Block::ClearBlocks, as the outlines also have class-wide state that would outlive the
 * drawing.
 */
#include "game/furniture_making/mb_window_furniture_making.h"

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "engine/scene_io/scene_files.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_util.h"
#include "game/furniture_making/dot_line_block.h"
#include "game/furniture_making/furniture_making_events.h"
#include "game/furniture_making/mb_list_item_furniture.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/lobby_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_FurnitureMaking, "Kavo.Mossbrick.MbWindow_FurnitureMaking");
MB_REGISTER_TYPE(FurnitureMakingPlayGroundRoot, "Kavo.Mossbrick.FurnitureMakingPlayGroundRoot");

Engine::Ref<Engine::Transform> FurnitureMakingPlayGroundRoot::_global_tm;

void FurnitureMakingPlayGroundRoot::Awake() { _global_tm = Engine::Ref<Engine::Transform>(GetTransform()); }

// Clears the shared transform only while it is still this object's own; if a newer root has
// already set it in Awake, that one stays.
void FurnitureMakingPlayGroundRoot::OnDestroy() {
  if (_global_tm.Get() == GetTransform()) _global_tm.Reset();
}

// The listener argument is the caller's own member and keeps the id between calls; 0 means nothing
// is attached yet. A null button is skipped and leaves the id as it was.
void MbWindow_FurnitureMaking::WireButton(const Engine::Ref<Engine::Button>& ref, int& listener,
                                          std::function<void()> action) {
  Engine::Button* button = ref.Get();
  if (!button) return;
  // Init may run again (a lobby made twice); one listener per button is enough.
  if (listener) button->onClick.RemoveListener(listener);
  listener = button->onClick.AddListener(std::move(action));
}

void MbWindow_FurnitureMaking::Init() {
  Engine::Ref<MbWindow_FurnitureMaking> self(this);
  WireButton(MakeButton, _makeListener, [self] {
    if (MbWindow_FurnitureMaking* board = self.Get()) board->OnClick_Make();
  });
  auto back = [] {
    ShellHooks::PlayEffect("Click");
    KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::FurnitureMakingSelection);
  };
  // Both buttons do the same: a finished piece was already added and saved in OnClick_Make, so OK
  // has nothing left to confirm.
  WireButton(CancelButton, _cancelListener, back);
  WireButton(OButton, _okListener, back);
}

// One variant gives 400 x 400 with padding 100; four give 200 x 200 with padding 0. Seven variants
// have no entry, so the result is false with leftPadding already set to 0 and cellSize untouched.
bool MbWindow_FurnitureMaking::CellSizeFor(int n, Engine::Vec2& cellSize, int& leftPadding) {
  leftPadding = 0;
  if (n == 1) {
    cellSize = Engine::Vec2(400, 400);
    leftPadding = 100;
  } else if (n == 2) {
    cellSize = Engine::Vec2(300, 300);
  } else if (n >= 3 && n <= 6) {
    cellSize = Engine::Vec2(200, 200);
  } else if (n == 15) {
    cellSize = Engine::Vec2(120, 120);
  } else {
    return false;
  }
  return true;
}

void MbWindow_FurnitureMaking::OnEnable() {
  // OnClick_Make refuses to run while _made is filled, so clearing it here is what allows one new
  // piece per opening.
  _made.clear();
  _drawing.Reset();
  if (Engine::Button* make = MakeButton.Get()) make->Owner()->SetActive(false);
  if (Engine::SceneObject* popup = PopupO.Get()) popup->SetActive(false);

  const MbListItem_Furniture* selected = MbListItem_Furniture::Selected.Get();
  if (!selected) {
    // Opened without a chosen recipe: an empty board that can never be completed.
    Engine::Log::Warning("MbWindow_FurnitureMaking: opened with no recipe chosen");
    for (auto& image : FurnitureImages)
      if (Engine::Image* i = image.Get()) i->Owner()->SetActive(false);
    if (Engine::Text* name = FurnitureName.Get()) name->SetText("");
  } else {
    const int n = selected->MaxCount();
    for (std::size_t i = 0; i < FurnitureImages.size(); ++i) {
      Engine::Image* image = FurnitureImages[i].Get();
      if (!image) continue;
      // Pictures are numbered from 0: with 3 variants of "Chair", Chair_0 to Chair_2 are loaded
      // and the later slots are hidden. Variants beyond the number of slots are not shown.
      const bool shown = static_cast<int>(i) < n;
      if (shown) image->SetSprite(ResourceManager::LoadSprite(fmt::format("{0}{1}_{2}", kPicturePath, selected->ItemIndex, i)));
      image->Owner()->SetActive(shown);
    }
    if (Engine::GridLayoutGroup* group = _imageGroup.Get()) {
      group->padding.left = 0;
      Engine::Vec2 cell;
      int left = 0;
      if (CellSizeFor(n, cell, left)) {
        group->cellSize = cell;
        group->padding.left = left;
      }
    }
    if (Engine::Text* name = FurnitureName.Get()) name->SetText(selected->ItemName);

    Engine::Transform* playGround = PlayGround.Get();
    const std::string drawing = kDrawingPath + selected->ItemIndex;
    // If the template or PlayGround is missing, _drawing stays empty, IsComplete stays false and
    // nothing can be made.
    if (ResourceManager::TemplatePtr t = ResourceManager::LoadSceneObject(drawing); t && t->root && playGround) {
      _drawing = Engine::Ref<Engine::SceneObject>(Engine::Instantiate(*t, playGround->Owner()));
    }
  }
  // The flag pairs this with the unregistering in OnDisable, so enabling twice in a row cannot
  // attach the handler twice.
  if (!_registered) {
    KEventHandler::RegisterEvent(FurnitureMakingEvents::ActiveMakeButton, this, &MbWindow_FurnitureMaking::ActiveMakeButton);
    _registered = true;
  }
}

void MbWindow_FurnitureMaking::OnDisable() {
  if (Engine::SceneObject* popup = PopupO.Get()) popup->SetActive(false);
  if (Engine::Transform* playGround = PlayGround.Get()) {
    Engine::SceneObject* area = playGround->Owner();
    // Walking the index upwards relies on Destroy leaving the child list unchanged during the
    // loop; if children left it at once, every second one would be skipped.
    for (int i = 0; i < area->ChildCount(); ++i) Engine::World::Destroy(area->Child(i));
  }
  DotLine_Block::ClearBlocks();
  _drawing.Reset();
  if (_registered) {
    KEventHandler::UnregisterEvent(FurnitureMakingEvents::ActiveMakeButton, this,
                                   &MbWindow_FurnitureMaking::ActiveMakeButton);
    _registered = false;
  }
  SubWindow::OnDisable();
}

bool MbWindow_FurnitureMaking::IsComplete() const {
  // A drawing with no outline in it (or none at all) could be "completed" without spending
  // anything, so it never is.
  const Engine::SceneObject* drawing = _drawing.Get();
  return drawing && !drawing->GetComponentsInChildren<DotLine_Block>(true).empty() && DotLine_Block::IsCompletion();
}

void MbWindow_FurnitureMaking::ActiveMakeButton() {
  if (Engine::Button* make = MakeButton.Get()) make->Owner()->SetActive(true);
}

void MbWindow_FurnitureMaking::OnClick_Make() {
  ShellHooks::PlayEffect("Click");
  const MbListItem_Furniture* selected = MbListItem_Furniture::Selected.Get();
  // One piece per board, and only for a drawing whose every outline holds a block: a second
  // press (the pop-up not yet covering the button) would add a piece for blocks already spent.
  if (!_made.empty() || !selected || !IsComplete() || !MbNetDataCenter::User) return;
  // The number selects a picture, so it has to lie within the 0 to MaxCount() - 1 that OnEnable
  // loads; 2 for "Chair" makes "Chair_2".
  const int variant = KUtil::RandomRange(0, selected->MaxCount());
  _made = fmt::format("{0}_{1}", selected->ItemIndex, variant);
  MbNetDataCenter::User->Furnitures.push_back(_made);
  // Raised before the counts are logged and the record is saved, so that both can include the
  // blocks this piece cost.
  KEventHandler::ExecuteEvent(FurnitureMakingEvents::SetRealBlockCount);
  const auto& counts = MbNetDataCenter::User->BlockCounts;
  Engine::Log::Info(fmt::format("Furniture made: {0} (blocks left {1}, {2}, {3}, {4})", _made, counts[0], counts[1],
                                counts[2], counts[3]));
  // The piece and the blocks it cost are kept at once, on the device and on the school server.
  MbRecordKeeper::Save("a piece made");
  if (Engine::Image* finish = Finish.Get()) finish->SetSprite(ResourceManager::LoadSprite(kPicturePath + _made));
  ShellHooks::PlayEffect("Good");
  if (Engine::SceneObject* popup = PopupO.Get()) popup->SetActive(true);
}

}  // namespace Kavo::Mossbrick
