#pragma once
// MbWindow_Ranking: the full-screen ranking page, beside the popup so that it opens over any scene
// (from the lobby's ranking panel and from the quiz result). It hides itself when created;
// OpenRankPage shows it with one MbListItem_Ranking row per entry of its ranking source, or a
// notice when there is nothing to show. The exit button closes it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/ui/k_window_base.h"

namespace Kavo::Mossbrick {

// One place of the ranking.
struct RankEntry {
  int rank = 0;
  std::string name;
  int score = 0;
  bool isMe = false;  // the child who is playing
};

// Where the page's rows come from.
class IRankingSource {
 public:
  virtual ~IRankingSource() = default;
  virtual std::vector<RankEntry> Entries() const = 0;
};

// The class ranking kept by the school server (or, without one, the children known on this
// device): the rows last received, asked for again each time the page opens; the current child
// alone until the first rows arrive.
class ClassRanking : public IRankingSource {
 public:
  std::vector<RankEntry> Entries() const override;
  static void Refresh();
  static void ResetClassState() { s_rows.clear(); s_received = false; }

 private:
  static inline std::vector<RankEntry> s_rows;
  static inline bool s_received = false;
};

// The current child alone, with the cumulative score of the user record; nothing before a child
// has logged in (no name).
class CurrentChildRanking : public IRankingSource {
 public:
  std::vector<RankEntry> Entries() const override;
};

class MbListItem_Ranking : public KListItem_base {
 public:
  Engine::Ref<Engine::Text> Text_Rank;
  Engine::Ref<Engine::Text> Text_Name;
  Engine::Ref<Engine::Text> Text_Score;

  void Initialize(int rank, const std::string& name, int score);

  BOOST_DESCRIBE_CLASS(MbListItem_Ranking, (KListItem_base), (Text_Rank, Text_Name, Text_Score, Initialize), (), ())
};

class MbWindow_Ranking : public KObject {
 public:
  static constexpr const char* kRowTemplate = "04. Prefab/RankingRow";

  static MbWindow_Ranking* Instance() { return s_instance.Get(); }
  // The source the page reads when it opens; the current child unless replaced.
  static void SetSource(std::shared_ptr<IRankingSource> source);
  static void ResetClassState();

  Engine::Ref<Engine::Button> ExitButton;
  // The page's own object to show and hide (its card), the parent of the rows, and the notice
  // shown when there are none.
  Engine::Ref<Engine::SceneObject> Page;
  Engine::Ref<Engine::Transform> RowRoot;
  Engine::Ref<Engine::SceneObject> Empty;

  void OpenRankPage();
  void CloseRankPage();
  bool IsOpen() const;
  // Shows these rows (the page refreshes itself this way when the class ranking arrives).
  void ShowEntries(const std::vector<RankEntry>& entries);

  std::vector<Engine::Ref<MbListItem_Ranking>> _rows;

  BOOST_DESCRIBE_CLASS(MbWindow_Ranking, (KObject), (ExitButton, Page, RowRoot, Empty, OpenRankPage, CloseRankPage), (),
                       ())

 protected:
  void Awake() override;

 private:
  Engine::SceneObject* PageObject() const;
  int _exitListener = 0;
  static inline Engine::Ref<MbWindow_Ranking> s_instance;
  static inline std::shared_ptr<IRankingSource> s_source;
};

}  // namespace Kavo::Mossbrick
