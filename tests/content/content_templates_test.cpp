// The shipped content through the engine: every file under 04. Prefab/ loads (templates through
// the scene-file loader, materials and controllers through theirs) with errors naming the file
// and object path, and the lobby's models keep the conventions the game code places them by.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/animator.h"
#include "engine/anim/particle_effect.h"
#include "engine/core/paths.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/render_assets.h"
#include "engine/resources/resources.h"
#include "engine/scene_io/scene_files.h"

namespace Engine::Testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "04. Prefab/House/HouseModel" for <Resources>/04. Prefab/House/HouseModel.json.
std::string ResourcePath(const fs::path& file) {
  std::string rel = fs::relative(file, Paths::ResourcesRoot()).generic_string();
  return rel.substr(0, rel.size() - std::string(".json").size());
}

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    SceneFiles::ClearTemplateCache();
  }
  void TearDown() override {
    World::Reset();
    SceneFiles::ClearTemplateCache();
  }

  // An active copy of a template at the origin of the engine scene.
  SceneObject* Place(const std::string& path) {
    auto t = SceneFiles::LoadTemplate(path);
    if (!t || !t->root) {
      ADD_FAILURE() << path << " does not load";
      return nullptr;
    }
    return Instantiate(*t);
  }
};

// Each file is a template (an "objects" list), a material or an animator controller; each goes
// through the loader the game uses for it, and every error is reported with where it is.
TEST_F(ContentTest, EveryPrefabFileLoads) {
  const fs::path root = Paths::ResourcesRoot() / "04. Prefab";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int templates = 0;
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string text = ReadText(file);
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      ADD_FAILURE() << file << ": not a JSON object";
      continue;
    }
    if (doc.contains("objects")) {
      std::vector<SceneFileError> errors;
      auto t = SceneFiles::LoadTemplateFile(file, errors);
      for (auto& e : errors) ADD_FAILURE() << e.ToString();
      if (errors.empty() && (!t || !t->root)) ADD_FAILURE() << file << ": a template needs exactly one root";
      ++templates;
    } else if (doc.value("type", "") == "AnimatorController") {
      try {
        AnimatorController::FromJson(text);
      } catch (const std::exception& ex) {
        ADD_FAILURE() << file << ": " << ex.what();
      }
    } else {
      try {
        RenderAssets::ReadMaterial(file, ResourcePath(file));
      } catch (const std::exception& ex) {
        ADD_FAILURE() << file << ": neither a template nor a controller, and as a material: " << ex.what();
      }
    }
  }
  EXPECT_GT(templates, 0);
}

TEST_F(ContentTest, PreviewSceneLoads) {
  std::vector<SceneFileError> errors;
  const fs::path file = Paths::AssetRoot() / "Scenes" / "ModelPreview.json";
  auto roots = SceneFiles::Parse(ReadText(file), file.string(), errors);
  for (auto& e : errors) ADD_FAILURE() << e.ToString();
  EXPECT_FALSE(roots.empty());
}

// World-space bounds of every mesh under `o` (min, max).
std::pair<Vec3, Vec3> MeshBounds(const SceneObject& o) {
  Vec3 lo(1e9f), hi(-1e9f);
  for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>(true)) {
    auto [a, b] = r->WorldBounds();
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
  }
  return {lo, hi};
}

void ExpectLayerEverywhere(const SceneObject& o, const std::string& layer, const std::string& what) {
  o.VisitTree([&](const SceneObject& x) {
    EXPECT_EQ(LayerMask::LayerToName(x.Layer()), layer) << what << ": " << x.Path();
    return true;
  });
}

// The floor the lobby taps and the arrangement drops onto: one collider on "Grid" whose top is
// y = 0 over exactly the 12 x 12 cells; walls and everything else never on "Grid".
TEST_F(ContentTest, HouseFloorCoversTheGridAtHeightZero) {
  SceneObject* house = Place("04. Prefab/House/HouseModel");
  ASSERT_TRUE(house);
  SceneObject* floor = house->FindChild("Floor");
  ASSERT_TRUE(floor);
  EXPECT_EQ(LayerMask::LayerToName(floor->Layer()), "Grid");
  const int grid = LayerMask::GetMask({"Grid"});
  struct Probe {
    Vec3 at;
    bool hits;
  } probes[] = {{{-5.99f, 0, -5.99f}, true}, {{5.99f, 0, 5.99f}, true}, {{-5.5f, 0, 5.5f}, true},
                {{0, 0, 0}, true},          {{-6.05f, 0, 0}, false},   {{0, 0, 6.05f}, false}};
  for (const Probe& p : probes) {
    auto hit = Physics::Raycast(Ray(p.at + Vec3(0, 10, 0), Vec3(0, -1, 0)), 100, grid);
    EXPECT_EQ(hit.has_value(), p.hits) << "probe at " << p.at.x << ", " << p.at.z;
    if (hit) {
      EXPECT_NEAR(hit->point.y, 0, 1e-4);
      EXPECT_EQ(hit->collider->Owner(), floor);
    }
  }
  house->VisitTree([&](const SceneObject& o) {
    if (&o != floor) {
      EXPECT_NE(LayerMask::LayerToName(o.Layer()), "Grid") << o.Path();
    }
    return true;
  });
  for (const char* wall : {"Wall_Left", "Wall_Right"}) {
    SceneObject* w = house->FindChild(wall);
    ASSERT_TRUE(w) << wall;
    ExpectLayerEverywhere(*w, "House", wall);
  }
}

struct Recipe {
  std::string id;
  int variants = 0;
  int footprint = 0;
};

std::vector<Recipe> Recipes() {
  const json doc = json::parse(ReadText(Paths::AssetRoot().parent_path() / "tools/content/furniture.json"));
  std::vector<Recipe> out;
  for (const json& r : doc.at("recipes"))
    out.push_back({r.at("id").get<std::string>(), r.at("max_count").get<int>(), r.at("footprint").get<int>()});
  return out;
}

// What the placed objects rely on: the root collider on "BathObj" holding the whole model, child 1
// the floor marker (a mesh with a textured material), the model on the floor inside its run of
// cells (first cell centred on the origin, the run along +x).
TEST_F(ContentTest, FurnitureModelsStandOnTheirRunOfCells) {
  const auto recipes = Recipes();
  ASSERT_FALSE(recipes.empty());
  const float eps = 1e-3f;
  for (const Recipe& r : recipes) {
    ASSERT_GE(r.footprint, 1) << r.id;
    std::vector<std::string> paths = {"04. Prefab/Furnitures/Model/" + r.id};
    for (int v = 0; v < r.variants; ++v) paths.push_back(paths[0] + "_" + std::to_string(v));
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      SceneObject* o = Place(path);
      ASSERT_TRUE(o);
      ExpectLayerEverywhere(*o, "BathObj", path);
      auto* collider = o->GetComponent<BoxCollider>();
      ASSERT_TRUE(collider);
      ASSERT_EQ(o->ChildCount(), 2);
      SceneObject* marker = o->Child(1);
      EXPECT_EQ(marker->Name(), "FloorMarker");
      auto* markerRenderer = marker->GetComponent<MeshRenderer>();
      ASSERT_TRUE(markerRenderer);
      ASSERT_TRUE(markerRenderer->material);
      EXPECT_TRUE(markerRenderer->material->mainTexture);
      // The marker covers the first cell, flat on the floor.
      auto [mlo, mhi] = markerRenderer->WorldBounds();
      EXPECT_NEAR(mlo.x, -0.5f, eps);
      EXPECT_NEAR(mhi.x, 0.5f, eps);
      EXPECT_NEAR(mlo.z, -0.5f, eps);
      EXPECT_NEAR(mhi.z, 0.5f, eps);
      EXPECT_NEAR(mhi.y - mlo.y, 0, eps);
      EXPECT_NEAR(mlo.y, 0, 0.02f);
      auto [lo, hi] = MeshBounds(*o->Child(0));
      EXPECT_NEAR(lo.y, 0, eps) << "stands on the floor";
      EXPECT_GE(lo.x, -0.5f - eps);
      EXPECT_LE(hi.x, r.footprint - 0.5f + eps);
      EXPECT_GE(lo.z, -0.5f - eps);
      EXPECT_LE(hi.z, 0.5f + eps);
      // Long pieces use their run: the model reaches into the last cell.
      EXPECT_GT(hi.x, r.footprint - 1.5f + 0.25f);
      const Bounds b = collider->GetBounds();
      EXPECT_LE(b.Min().x, lo.x + eps);
      EXPECT_LE(b.Min().y, lo.y + eps);
      EXPECT_LE(b.Min().z, lo.z + eps);
      EXPECT_GE(b.Max().x, hi.x - eps);
      EXPECT_GE(b.Max().y, hi.y - eps);
      EXPECT_GE(b.Max().z, hi.z - eps);
      World::DestroyImmediate(o);
    }
  }
}

// The lobby's character: Walk and Idle switch between the two states the character code names,
// and neither animation ever pushes the feet below the floor.
TEST_F(ContentTest, PomuWalksAndIdlesOnTheFloor) {
  SceneObject* pomu = Place("04. Prefab/Character/Pomu");
  ASSERT_TRUE(pomu);
  ExpectLayerEverywhere(*pomu, "Character", "Pomu");
  auto* anim = pomu->GetComponent<Animator>();
  ASSERT_TRUE(anim);
  ASSERT_TRUE(anim->runtimeAnimatorController);
  EXPECT_EQ(anim->GetCurrentStateName(0), "Pomu_A_Idle");
  auto lowestFoot = [&] { return MeshBounds(*pomu).first.y; };
  float lowest = 1;
  for (int i = 0; i < 130; ++i) {
    anim->Advance(1.0f / 60);
    lowest = std::min(lowest, lowestFoot());
  }
  anim->SetTrigger("Walk");
  anim->Advance(1.0f / 60);
  EXPECT_EQ(anim->GetCurrentStateName(0), "Pomu_A_Walk");
  float highest = 0;
  for (int i = 0; i < 60; ++i) {
    anim->Advance(1.0f / 60);
    lowest = std::min(lowest, lowestFoot());
    highest = std::max(highest, pomu->GetTransform()->LocalPosition().y);
  }
  EXPECT_GE(lowest, -1e-4f);
  EXPECT_GT(highest, 0.02f) << "the walk hops";
  anim->SetTrigger("Idle");
  anim->Advance(1.0f / 60);
  EXPECT_EQ(anim->GetCurrentStateName(0), "Pomu_A_Idle");
  EXPECT_FALSE(anim->IsTriggerSet("Walk"));
  EXPECT_FALSE(anim->IsTriggerSet("Idle"));
}

// The display actor is found by a physics ray (any collider) and only ever idles.
TEST_F(ContentTest, PomuDisplayIsHitByARayAndOnlyIdles) {
  SceneObject* pomu = Place("04. Prefab/Character/PomuDisplay");
  ASSERT_TRUE(pomu);
  auto* anim = pomu->GetComponent<Animator>();
  ASSERT_TRUE(anim && anim->runtimeAnimatorController);
  EXPECT_EQ(anim->runtimeAnimatorController->states.size(), 1u);
  EXPECT_EQ(anim->GetCurrentStateName(0), "Pomu_A_Idle");
  auto hit = Physics::Raycast(Ray(Vec3(0, 1, -10), Vec3(0, 0, 1)), 100, LayerMask::kEverything);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->Owner(), pomu);
  EXPECT_GT(MeshBounds(*pomu).second.y, 2.0f) << "larger than the walking model";
}

// The marker waits for Play, bursts, and is over within a second.
TEST_F(ContentTest, ClickMarkerBurstsOnPlayAndEnds) {
  SceneObject* marker = Place("04. Prefab/Effect/ClickMarker");
  ASSERT_TRUE(marker);
  auto* fx = marker->GetComponent<ParticleEffect>();
  ASSERT_TRUE(fx);
  EXPECT_FALSE(fx->IsPlaying()) << "plays only when the floor is tapped";
  fx->Play();
  EXPECT_GT(fx->Particles().size(), 5u);
  for (int i = 0; i < 60; ++i) fx->Simulate(1.0f / 60);
  EXPECT_FALSE(fx->IsPlaying());
}

}  // namespace
}  // namespace Engine::Testing
