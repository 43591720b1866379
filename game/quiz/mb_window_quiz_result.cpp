/*
 * Hands out the blocks of a finished quiz and shows them. The scene calls SetRewardBlock first,
 * fills the labels and then opens the window; enabling it adds the child's name and plays the
 * sound. Disabling it hides the bonus block again.
 */
#include "game/quiz/mb_window_quiz_result.h"

#include "engine/core/scene_object.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_util.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_QuizResult, "Kavo.Mossbrick.MbWindow_QuizResult");

namespace {

std::shared_ptr<Engine::Sprite> BlockSprite(eBlockType type) {
  return ResourceManager::LoadSprite("01. Texture/PuzzleBlock/Block" + std::to_string(static_cast<int>(type)));
}

}  // namespace

void MbWindow_QuizResult::OnEnable() {
  if (Engine::Text* name = UserName.Get()) name->SetText(MbNetDataCenter::User->Name);
  ShellHooks::PlayEffect("YouWin");
}

void MbWindow_QuizResult::OnDisable() {
  if (BonusBlock) BonusBlock->Owner()->SetActive(false);
  SubWindow::OnDisable();
}

// Changes the child's block counts on every call, so it must run once per quiz. With three counted
// blocks and five slots, the first three slots are shown and the other two hidden.
void MbWindow_QuizResult::SetRewardBlock(bool isBonus, const std::vector<eBlockType>& blocks) {
  MbNetData_User& user = *MbNetDataCenter::User;
  if (Engine::SceneObject* root = RewardRoot.Get()) {
    for (int k = 0; k < root->ChildCount(); ++k) {
      Engine::SceneObject* slot = root->Child(k);
      // A block of a kind that is not counted leaves its slot hidden and adds nothing.
      if (k < static_cast<int>(blocks.size()) && IsCountedBlock(blocks[k])) {
        user.BlockCounts[blocks[k]] += 1;
        if (auto* image = slot->GetComponent<Engine::Image>()) image->SetSprite(BlockSprite(blocks[k]));
        slot->SetActive(true);
      } else {
        slot->SetActive(false);
      }
    }
  }
  if (!isBonus) return;
  _lastBonus = static_cast<eBlockType>(KUtil::RandomRange(0, static_cast<int>(eBlockType::Max)));
  // The bonus is added to the counts even when there is no image to show it.
  user.BlockCounts[_lastBonus] += 1;
  if (Engine::Image* bonus = BonusBlock.Get()) {
    bonus->SetSprite(BlockSprite(_lastBonus));
    bonus->Owner()->SetActive(true);
  }
}

}  // namespace Kavo::Mossbrick
