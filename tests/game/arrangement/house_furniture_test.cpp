/*
 * Checks showing and hiding the house, then the layer, turning, model fitting and copying of
 * furniture, and last the library that finds furniture by name. Plain boxes of known size stand in
 * for models, so the expected bounds and positions can be worked out by hand. Each test builds its
 * own small scene, and the order in which parents, components and active flags are set matters in
 * several of them.
 */
#include "engine/render/mesh.h"
#include "framework/core/k_binary_io.h"
#include "game/arrangement/mb_asset_manager.h"
#include "game/arrangement/mb_furniture.h"
#include "game/arrangement/mb_house.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec3;

class HouseFurnitureTest : public ShellTest {
 protected:
  // A box model of the given size whose lowest corner sits at `corner`.
  static Engine::SceneObject* MakeModel(const std::string& name, Vec3 corner, Vec3 size) {
    auto* o = Engine::World::CreateObject(name);
    // The object's position is the middle of the box, so half the size is added to the corner:
    // corner (5, 1, 5) with size (2, 1, 1) gives (6, 1.5, 5.5).
    o->GetTransform()->SetPosition(corner + size * 0.5f);
    o->GetTransform()->SetLocalScale(size);
    o->AddComponent<Engine::MeshFilter>();
    o->AddComponent<Engine::MeshRenderer>();
    return o;
  }
  static void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
  }
};

TEST_F(HouseFurnitureTest, HouseBecomesCurrentAndShowsAndHides) {
  auto* o = Engine::World::CreateObject("House");
  auto* house = o->AddComponent<MbHouse>();
  EXPECT_EQ(MbHouse::Current(), house);
  house->DeActive();
  EXPECT_FALSE(o->ActiveSelf());
  house->Active();
  EXPECT_TRUE(o->ActiveSelf());
  // Hidden a second time to show that the switch still works after a full round.
  house->DeActive();
  EXPECT_FALSE(o->ActiveSelf());
}

TEST_F(HouseFurnitureTest, LayerDefaultsToWallAndRoundTripsAsFourBytes) {
  auto* f = Engine::World::CreateObject("Sofa")->AddComponent<MbFurniture>();
  EXPECT_EQ(f->Layer(), eBackgroundLayer::Wall);
  f->SetLayer(eBackgroundLayer::Ceiling);
  std::vector<std::uint8_t> bytes;
  KBinaryWriter writer(bytes);
  EXPECT_TRUE(f->WriteStream(writer));
  // The layer is written as a four-byte integer with the lowest byte first, and Ceiling has the
  // value 2. Changing the enum's values would change what stored data means.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 0, 0, 0}));
  // Set to another layer first, so that Ceiling below can only come from the bytes.
  f->SetLayer(eBackgroundLayer::Ground);
  KBinaryReader reader(bytes);
  EXPECT_TRUE(f->ReadStream(7, reader));
  EXPECT_EQ(f->Layer(), eBackgroundLayer::Ceiling);
}

TEST_F(HouseFurnitureTest, EightSnapTurnsMakeAFullCircle) {
  auto* f = Engine::World::CreateObject("Chair")->AddComponent<MbFurniture>();
  f->SnapRotate();
  EXPECT_NEAR(f->GetTransform()->LocalEulerAngles().y, 45.0f, 1e-3f);
  // Starts at 1 because one turn has been made already; 8 * 45 = 360 degrees.
  for (int i = 1; i < 8; ++i) f->SnapRotate();
  // The index keeps counting and does not wrap to 0 after a full circle.
  EXPECT_EQ(f->SnapRotateIndex(), 8);
  // Compares directions because a full circle may read back as an angle near 0 or near 360.
  ExpectNear(f->GetTransform()->Forward(), Vec3(0, 0, 1));
}

TEST_F(HouseFurnitureTest, AttachModelPutsTheBottomCentreAtTheOrigin) {
  auto* o = Engine::World::CreateObject("Table");
  o->GetTransform()->SetPosition(Vec3(3, 0, 2));
  auto* f = o->AddComponent<MbFurniture>();
  auto* model = MakeModel("Model", Vec3(5, 1, 5), Vec3(2, 1, 1));
  // The model's bottom centre starts at (6, 1, 5.5) and the furniture stands at (3, 0, 2), so
  // attaching has to shift the model by (-3, -1, -3.5).
  f->AttachModel(model, true);
  EXPECT_EQ(model->Parent(), o);
  Engine::BoxCollider* box = f->BoundingBox();
  ASSERT_TRUE(box);
  ExpectNear(box->Size(), Vec3(2, 1, 1));
  // The model's box now stands on the furniture's origin, centred over it.
  auto [mn, mx] = model->GetComponent<Engine::MeshRenderer>()->WorldBounds();
  ExpectNear((mn + mx) * 0.5f, Vec3(3, 0.5f, 2));
  ExpectNear(mn, Vec3(2, 0, 1.5f));
}

TEST_F(HouseFurnitureTest, InstantiateMakesAPlacedCopyUnderTheParent) {
  auto* library = Engine::World::CreateObject("Library");
  auto* o = Engine::World::CreateObject("Lamp", library);
  MakeModel("Model", Vec3(-0.5f, 0, -0.5f), Vec3(1, 2, 1))->GetTransform()->SetParent(o->GetTransform());
  auto* f = o->AddComponent<MbFurniture>();
  f->AssetName = "Lamp";
  auto* room = Engine::World::CreateObject("Room");
  room->GetTransform()->SetPosition(Vec3(10, 0, 0));
  MbFurniture* copy = f->Instantiate(Vec3(1, 0, 2), Engine::Math::AngleAxis(90, Vec3(0, 1, 0)), room->GetTransform());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, f);
  EXPECT_EQ(copy->AssetName, "Lamp");
  EXPECT_EQ(copy->Owner()->Parent(), room);
  // The position passed in is relative to the parent: the room at x = 10 plus (1, 0, 2) gives (11,
  // 0, 2).
  ExpectNear(copy->GetTransform()->Position(), Vec3(11, 0, 2));
  ExpectNear(copy->BoundingBox()->Size(), Vec3(1, 2, 1));
  // Without a parent the copy joins the original's parent.
  EXPECT_EQ(f->Instantiate(Vec3(0), Engine::Quat(1, 0, 0, 0), nullptr)->Owner()->Parent(), library);
}

TEST_F(HouseFurnitureTest, LibraryNamesPiecesAfterTheirObjectsAndFindsTheFirst) {
  auto* root = Engine::World::CreateObject("Assets");
  // Kept inactive until the pieces and the manager are in place, so the manager finds the finished
  // tree when the root is switched on.
  root->SetActive(false);
  for (const char* name : {"Bed", "Desk", "Bed"})
    Engine::World::CreateObject(name, root)->AddComponent<MbFurniture>();
  auto* hidden = Engine::World::CreateObject("Shelf", root);
  hidden->AddComponent<MbFurniture>();
  // Still inactive after the root is switched on, yet it must be counted and found like the
  // others.
  hidden->SetActive(false);
  root->AddComponent<MbAssetManager>();
  root->SetActive(true);
  ASSERT_EQ(MbAssetManager::FurnitureAssets().size(), 4u);
  // Two pieces are called Bed, and the lookup returns the earlier one. Names must match exactly,
  // including case, so "bed" finds nothing.
  EXPECT_EQ(MbAssetManager::GetFurnitureAsset("Bed"), MbAssetManager::FurnitureAssets()[0].Get());
  EXPECT_EQ(MbAssetManager::GetFurnitureAsset("Shelf")->Owner(), hidden);
  EXPECT_EQ(MbAssetManager::GetFurnitureAsset("bed"), nullptr);
  EXPECT_EQ(MbAssetManager::GetFurnitureAsset("Sofa"), nullptr);
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
