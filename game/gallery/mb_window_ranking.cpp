/*
 * Shows, hides and fills the ranking page. Opening it first draws the rows its source can give at
 * once; when no source was set, it then asks the record keeper for the class ranking. The reply is
 * stored in ClassRanking's statics and drawn only if the page still exists and is open. The page
 * instance, the source and the received rows are class-wide state, cleared together by the
 * framework's reset.
 */
#include "game/gallery/mb_window_ranking.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_framework_state.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbListItem_Ranking, "Kavo.Mossbrick.MbListItem_Ranking");
MB_METHOD_PARAMS(MbListItem_Ranking, Initialize, "rank", "name", "score");
MB_REGISTER_TYPE(MbWindow_Ranking, "Kavo.Mossbrick.MbWindow_Ranking");

namespace {
// The initializer runs for its side effect, registering the reset; the comma expression merely
// gives the constant a value.
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbWindow_Ranking::ResetClassState(); }), true);
}

std::vector<RankEntry> CurrentChildRanking::Entries() const {
  const auto& user = MbNetDataCenter::User;
  if (!user || user->Name.empty()) return {};
  return {{1, user->Name, user->CumulativeScore}};
}

void MbListItem_Ranking::Initialize(int rank, const std::string& name, int score) {
  if (Text_Rank) Text_Rank->SetText(std::to_string(rank));
  if (Text_Name) Text_Name->SetText(name);
  if (Text_Score) Text_Score->SetText(std::to_string(score));
}

void MbWindow_Ranking::SetSource(std::shared_ptr<IRankingSource> source) { s_source = std::move(source); }

void MbWindow_Ranking::ResetClassState() {
  s_instance.Reset();
  s_source.reset();
  ClassRanking::ResetClassState();
}

// Without a Page the component's own object stands in, so opening, closing and IsOpen act on the
// same object.
Engine::SceneObject* MbWindow_Ranking::PageObject() const { return Page ? Page.Get() : Owner(); }

void MbWindow_Ranking::Awake() {
  s_instance = this;
  if (Engine::Button* exit = ExitButton.Get()) {
    // Dropping the earlier listener keeps a repeated Awake from making one click run the handler
    // twice.
    if (_exitListener) exit->onClick.RemoveListener(_exitListener);
    Engine::Ref<MbWindow_Ranking> self(this);
    _exitListener = exit->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self) self->CloseRankPage();
    });
  }
  PageObject()->SetActive(false);
}

bool MbWindow_Ranking::IsOpen() const { return PageObject()->ActiveInHierarchy(); }

void MbWindow_Ranking::CloseRankPage() { PageObject()->SetActive(false); }

void MbWindow_Ranking::OpenRankPage() {
  // The page is shown before the request goes out, because the reply redraws only a page that is
  // open.
  ShowEntries(s_source ? s_source->Entries() : ClassRanking().Entries());
  if (!s_source) ClassRanking::Refresh();
}

void MbWindow_Ranking::ShowEntries(const std::vector<RankEntry>& entries) {
  for (auto& row : _rows)
    if (row) Engine::World::DestroyImmediate(row->Owner());
  _rows.clear();
  if (Engine::Transform* root = RowRoot.Get(); root && !entries.empty()) {
    for (const RankEntry& e : entries) {
      Engine::SceneObject* o = ResourceManager::CreateSceneObject(kRowTemplate, root);
      auto* row = o ? o->GetComponent<MbListItem_Ranking>() : nullptr;
      if (!row) continue;
      // The child's own row is marked, so they find themselves at once.
      row->Initialize(e.rank, e.isMe ? e.name + " (나)" : e.name, e.score);
      o->SetActive(true);
      _rows.emplace_back(row);
    }
  }
  // The notice follows the rows really made, not the entries given, so it also appears when the
  // row template cannot be created.
  if (Engine::SceneObject* empty = Empty.Get()) empty->SetActive(_rows.empty());
  PageObject()->SetActive(true);
}

std::vector<RankEntry> ClassRanking::Entries() const { return s_received ? s_rows : CurrentChildRanking().Entries(); }

void ClassRanking::Refresh() {
  MbRecordKeeper::RequestRanking([](const std::vector<RankingEntry>& rows) {
    s_rows.clear();
    // Scores are capped before narrowing to int: 5,000,000,000 becomes 1,000,000,000 instead of
    // overflowing.
    for (const RankingEntry& r : rows)
      s_rows.push_back({r.place, r.name, static_cast<int>(std::min<long long>(r.score, 1'000'000'000)), r.isMe});
    // Nobody known yet (a first run without a server that keeps records): the current child alone.
    s_received = !s_rows.empty();
    // An empty reply leaves an open page as it stands; the fallback shows at the next opening.
    if (!s_received) return;
    if (MbWindow_Ranking* page = MbWindow_Ranking::Instance(); page && page->IsOpen()) page->ShowEntries(s_rows);
  });
}

}  // namespace Kavo::Mossbrick
