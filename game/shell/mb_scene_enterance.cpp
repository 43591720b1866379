#include "game/shell/mb_scene_enterance.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/data/star_data_manager.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/log_in_panel.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbScene_Enterance, "Kavo.Mossbrick.MbScene_Enterance");

namespace {
constexpr int kFirstGrade = 3;
}

void MbScene_Enterance::Awake() {
  // Keeps the child's things from the moment a session is ready.
  MbRecordKeeper::Instance();
  if (StarDataManager* stars = StarDataManager::Instance()) stars->GetStarData();
  else Engine::Log::Warning("MbScene_Enterance: no StarDataManager in the scene; stars start empty.");

  // Stars follow the child who logs in; the guest's stay where they always were.
  NetworkManager::SetSessionListener([](const std::string& loginId) {
    if (StarDataManager* stars = StarDataManager::Instance()) stars->SetOwner(loginId);
  });

  Engine::Ref<MbScene_Enterance> self(this);
  if (Engine::Button* b = CloseClass.Get())
    b->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self && self->SelectClass) self->SelectClass->SetActive(false);
    });
  if (Engine::Button* b = ChangeUser.Get())
    b->onClick.AddListener([self] {
      if (self) self->OnClickChangeUser();
    });
  if (Engine::Button* b = GameStart.Get())
    b->onClick.AddListener([self] {
      if (self) self->OnClickGameStart();
    });
  if (Engine::Button* b = GameExit.Get())
    b->onClick.AddListener([self] {
      if (self) self->OnClickGameExit();
    });
  for (std::size_t i = 0; i < ClassButtons.size() && i < 4; ++i) {
    const int grade = kFirstGrade + static_cast<int>(i);
    if (Engine::Button* b = ClassButtons[i].Get())
      b->onClick.AddListener([self, grade] {
        if (self) self->OnClickClass(grade);
      });
  }
}

void MbScene_Enterance::OnEnable() {
  KScene::SetCurrent(this);
  if (Engine::SceneObject* panel = SelectClass.Get()) panel->SetActive(false);
}

void MbScene_Enterance::ChangeScene() {
  if (KSceneManager* manager = KSceneManager::Instance()) manager->ChangeScene("MbScene_Lobby");
}

void MbScene_Enterance::OnClickGameStart() {
  ShellHooks::PlayEffect("StartButton");
  if (!NetworkManager::isLogin) NetworkManager::Login();
  if (Engine::SceneObject* panel = SelectClass.Get()) panel->SetActive(true);
}

void MbScene_Enterance::OnClickGameExit() {
  ShellHooks::PlayEffect("Click");
  PopupManager* popup = PopupManager::HasInstance() ? PopupManager::Instance() : nullptr;
  if (popup && popup->CanShow()) popup->PopupAsk(kExitQuestion, kExitYes, kExitNo, NetworkManager::QuitApplication);
  else Engine::World::Quit();
}

void MbScene_Enterance::OnClickChangeUser() {
  ShellHooks::PlayEffect("Click");
  // The leaving child's things are saved with the session they belong to, before it ends.
  MbRecordKeeper::OnSessionEnd();
  NetworkManager::LogOut();
  if (Engine::SceneObject* panel = SelectClass.Get()) panel->SetActive(false);
  // The login panel lies under the entrance; showing it empties its fields.
  if (auto* login = Owner()->GetComponentInChildren<LogInPanel>(true)) login->Owner()->SetActive(true);
}

bool MbScene_Enterance::IsGradePanelShown() const { return SelectClass && SelectClass->ActiveInHierarchy(); }

void MbScene_Enterance::OnBack() {
  if (auto* login = Owner()->GetComponentInChildren<LogInPanel>(false); login && login->Owner()->ActiveInHierarchy()) {
    login->GameExit();
  } else if (IsGradePanelShown()) {
    SelectClass->SetActive(false);
  } else {
    OnClickGameExit();
  }
}

void MbScene_Enterance::OnClickClass(int grade) {
  // A grade tapped while the screen is already changing (a second grade, a double tap) keeps the
  // grade of the change under way, so the lobby opens with the grade the child saw chosen.
  if (KSceneManager* manager = KSceneManager::Instance(); manager && manager->IsChangingTo("MbScene_Lobby")) return;
  MbNetDataCenter::User->SchoolClass = grade;
  ShellHooks::PlayEffect("StartButton");
  ChangeScene();
}

}  // namespace Kavo::Mossbrick
