// Built with ThreadSanitizer (the placement and the physics world instrumented): the placement
// moves its ghost, runs its footprint batches on the physics workers (polled, as in the game)
// and approves copies, while the world steps, chest drops fall as bodies, colliders are added
// and removed, the terrain's mesh is set again and an edited item's collider is switched off
// and on. Every change meets the batches at the world's fence; a race is a sanitizer report,
// which fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

#include "engine/physics/rigid_body.h"
#include "placement_fixture.h"

namespace {

using namespace placement_test;

engine::ColliderMesh Hills(float phase) {
  engine::ColliderMesh m;
  const int n = 24;
  const float cell = 8.0f / n;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = i * cell - 4.0f, z = j * cell - 4.0f;
      m.positions.push_back({x, 0.04f * std::sin(x + phase) * std::cos(z), z});
    }
  auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
  return m;
}

/// Runs right after the placement in every frame, while its new batch is likely still on the
/// workers: chest drops (a collider and a body) come and go, and an edited item's collider is
/// switched off and on.
class WorldChurn : public engine::ComponentBase<WorldChurn> {
 public:
  WorldChurn() = default;
  WorldChurn(const WorldChurn&) = default;
  void OnFrame() override {
    engine::Runtime& rt = GetRuntime();
    if (engine::PhysicsWorld::Of(rt).BatchesInFlight() > 0) ++overlaps;
    const int frame = static_cast<int>(Time().FrameCount());
    engine::SceneObject& drop = rt.CreateObject("Drop");
    drop.Transform().SetPosition({-2.0f + 0.01f * static_cast<float>(frame % 400), 2.0f, 1.0f});
    drop.SetLayer(kProps);
    drop.AddComponent<engine::BoxCollider>(Vec3(0.2f));
    drop.AddComponent<engine::RigidBody>();
    drops.push_back(drop.Handle());
    if (drops.size() > 6) {
      if (engine::SceneObject* old = drops.front().Get()) rt.Destroy(*old);
      drops.pop_front();
    }
    if (bags != nullptr && bags->ChildCount() > 0 && frame % 3 == 0)
      if (auto* box = bags->GetChild(0)->Object().GetComponent<engine::BoxCollider>()) box->SetEnabled(!box->Enabled());
  }
  engine::NodeTransform* bags = nullptr;
  std::deque<engine::Ref<engine::SceneObject>> drops;
  int overlaps = 0;
};

TEST(ItemPlacementTsan, PlacesItemsWhileTheWorldStepsAndCollidersComeAndGo) {
  PlacementScene s;
  engine::Runtime& rt = s.Rt();
  // The game's own batches: scheduled on the workers and polled once per frame.
  rt.Services().Set<Tessarin::Miniva::FootprintRays>(std::make_shared<Tessarin::Miniva::FootprintRays>());
  engine::SceneObject& terrain = rt.CreateObject("Terrain");
  terrain.SetLayer(kLandscape);
  terrain.Transform().SetPosition({0.0f, 0.05f, 0.0f});
  auto& mesh = terrain.AddComponent<engine::MeshCollider>();
  mesh.SetMesh(Hills(0.0f));
  WorldChurn& churn = rt.CreateObject("Churn").AddComponent<WorldChurn>();
  churn.bags = &s.bags->Transform();

  const auto crate = s.Item("Crate"), pier = s.Item("Pier");
  s.placement->SetupNew(crate);
  int placed = 0;
  for (int frame = 0; frame < 360; ++frame) {
    // The cursor wanders over the tray; now and then the player drags it.
    const float a = 0.05f * static_cast<float>(frame);
    s.Cursor().SetLocalPosition({2.5f * std::cos(a), PlacementScene::kCursorHeight, 2.5f * std::sin(1.3f * a)});
    if (frame % 50 == 10) {
      const Vec2 from = s.Screen(s.Cursor().Position() * Vec3(1, 0, 1));
      s.input->Press(from);
      s.input->Move(from + Vec2(20.0f, 5.0f));
    }
    if (frame % 50 == 12) s.input->Release(s.Screen(Vec3(0.0f)));
    if (frame % 23 == 0) s.placement->Rotate();
    if (frame % 61 == 30) s.placement->SetupNew(frame % 2 == 0 ? pier : crate);
    if (s.placement->Approve() != nullptr) ++placed;
    if (frame % 90 == 89) s.placement->ClearAll();
    if (frame % 120 == 60) mesh.SetMesh(Hills(0.1f * static_cast<float>(frame)));
    s.Step();
  }
  s.placement->SetEnabled(false);
  EXPECT_EQ(engine::PhysicsWorld::Of(rt).BatchesInFlight(), 0);
  EXPECT_GT(placed, 5) << "items were placed meanwhile";
  EXPECT_GT(churn.overlaps, 0) << "changes were made while batches ran";
}

}  // namespace
