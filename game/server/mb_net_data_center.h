#pragma once
// MbNetDataCenter: the class-wide holder of the child's record and the stage the child is on.
// Scenes read the grade from it, the quiz adds points and blocks, furniture making spends blocks
// and appends what it made. It lives for the run of the application.
#include <memory>

#include "game/server/mb_net_data.h"

namespace Kavo::Mossbrick {

class MbNetDataCenter {
 public:
  // The child's record; a new, empty record (block counts 20, 50, 15, 15) until InitVirtualDatas.
  static std::shared_ptr<MbNetData_User> User;
  static std::shared_ptr<KNetData_House> House;
  // The stage the child is on (1-6 once chosen or restored); the game reads this, not the
  // record's property of the same name.
  static int SelectStage;

  // Replaces User with a sample child for play without a school account.
  static void InitVirtualDatas();

  // Back to the state at start (tests).
  static void Reset();
};

}  // namespace Kavo::Mossbrick
