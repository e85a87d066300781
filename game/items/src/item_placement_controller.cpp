#include "game/items/item_placement_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/platform/input.h"
#include "engine/ui/event_system.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/items/footprint_rays.h"
#include "game/catalogue/game_item.h"
#include "game/items/item_controls.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"
#include "game/items/placed_item.h"
#include "game/water/liquid_dressing.h"
#include "game/level/stage_manager.h"
#include "game/shell/errors.h"
#include "game/shell/layers_and_tags.h"

namespace Tessarin::Miniva {

namespace {

using engine::Vec2;
using engine::Vec3;
using Layers = Mobile::LayersAndTags;

/// A last floor-query position no cursor has: the next frame queries the floor.
constexpr Vec3 kQueryNow{999.0f, 999.0f, 999.0f};
/// How far the cursor or the liquid surface must move before the floor is queried again.
constexpr float kMoveThreshold = 0.01f;
constexpr const char* kMainCameraTag = "MainCamera";

bool LiquidChanged(const ItemPlacementController::LiquidReading& a, const ItemPlacementController::LiquidReading& b) {
  if (std::isinf(a.surface) || std::isinf(b.surface)) return std::isinf(a.surface) != std::isinf(b.surface);
  return std::fabs(a.surface - b.surface) >= kMoveThreshold || std::fabs(a.depth - b.depth) >= kMoveThreshold;
}

}  // namespace

// --- FootprintRays ---------------------------------------------------------------------

FootprintRays& FootprintRays::Of(engine::Runtime& runtime) { return runtime.Services().GetOrAdd<FootprintRays>(); }

engine::RayBatch FootprintRays::Schedule(engine::Runtime& runtime, std::vector<engine::RayQuery> queries,
                                         int minQueriesPerJob) {
  return engine::PhysicsWorld::Of(runtime).ScheduleRays(std::move(queries), minQueriesPerJob);
}

// --- Pure parts --------------------------------------------------------------------------

float ItemPlacementController::SnapYaw(float degrees) {
  // nearbyint rounds halfway cases to the even neighbour in the default rounding mode.
  float snapped = std::nearbyint(degrees / 45.0f) * 45.0f;
  snapped = std::fmod(snapped, 360.0f);
  if (snapped < 0.0f) snapped += 360.0f;
  return snapped == 0.0f ? 0.0f : snapped;  // no -0
}

std::array<Vec3, ItemPlacementController::kFootprintRays> ItemPlacementController::FootprintOrigins(
    const Vec3& p, const Vec3& right, const Vec3& forward) {
  const float o = 0.1f * StageManager::ObjectScaleFactor;
  const Vec3 r = right * o, f = forward * o;
  return {p, p + r, p - r, p + f, p - f, p + r + f, p + r - f, p - r + f, p - r - f};
}

bool ItemPlacementController::EvaluateFootprint(const std::vector<std::optional<engine::RayHit>>& hits, float ghostY,
                                                const LiquidReading& liquid, ItemDescription::WaterStatus rule) {
  using Water = ItemDescription::WaterStatus;
  for (const std::optional<engine::RayHit>& hit : hits) {
    if (!hit) return false;
    const float c = hit->point.y;
    const bool overWater = liquid.depth > 0.1f && liquid.surface > c + 0.1f;
    const float h = overWater ? liquid.surface : c;
    if (h > MAX_HEIGHT) return false;
    // A collider gone since the batch ran (an item erased meanwhile) cannot vouch for the spot.
    const engine::Collider* collider = hit->collider.Get();
    if (collider == nullptr) return false;
    const bool landscape = collider->Object().Layer() == Layers::Layer_Miniva;
    bool accepted = false;
    switch (rule) {
      case Water::None: accepted = landscape && !overWater; break;
      case Water::WaterOnly: accepted = landscape && overWater; break;
      case Water::Both: accepted = landscape; break;
      default:
        throw ArgumentOutOfRangeError("CanPlaceOnWater", "ItemPlacementController: water rule " +
                                                             std::to_string(static_cast<int>(rule)) +
                                                             " is outside WaterStatus");
    }
    if (!accepted) return false;
    if (std::fabs(ghostY - h) > 0.1f) return false;
  }
  return true;
}

ItemPlacementController::LiquidReading ItemPlacementController::ReadLiquid() const {
  // Before its first result (or once no simulation covers it) a sampler holds no reading of
  // this spot; its fields then say nothing about the liquid here.
  const RIVO::RivoSample* sample = settings._waterSample.Get();
  if (sample == nullptr || !sample->Sampled()) return {};
  return {sample->FluidDepth(), sample->FluidHeight()};
}

// --- Setting up ghosts ---------------------------------------------------------------------

void ItemPlacementController::SetupNew(std::shared_ptr<const ItemDescription> item) {
  Prepare();
  if (item == nullptr) return;
  CreateGhost(*item);
  engine::NodeTransform& cursor = Transform();
  Vec3 angles = cursor.EulerAngles();
  angles.y = SnapYaw(angles.y);
  cursor.SetEulerAngles(angles);
}

void ItemPlacementController::SetupExisting(GameItem* placed) {
  Prepare();
  if (placed == nullptr) return;
  if (!ENGINE_CHECK(placed->ItemDescription() != nullptr, "ItemPlacementController::SetupExisting(): '",
                    placed->Object().Name(), "' has no item description"))
    return;
  CreateGhost(*placed->ItemDescription());
  engine::NodeTransform& cursor = Transform();
  const Vec3 at = placed->Transform().Position();
  cursor.SetPosition(Vec3(at.x, cursor.Position().y, at.z));
  cursor.SetRotation(placed->Transform().Rotation());
}

void ItemPlacementController::Prepare() {
  DropGhost();
  if (engine::SceneObject* beam = settings._beam.Get()) beam->SetActive(false);
  // A batch still running tested the old ghost's spot.
  DropBatch();
  _spotPassed = false;
}

void ItemPlacementController::CreateGhost(const ItemDescription& item) {
  GameItem& ghost = item.Instantiate(&Transform());
  ghost.Object().SetActive(false);
  // The ghost is a look, not a thing: nothing collides with it and no ray finds it.
  for (engine::Collider* c : ghost.Object().GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(false);
  ghost.RemoveShadows();
  _currentItem = ghost.HandleAs<GameItem>();
  SetGhostLook(false);  // untested
  SetApproveActive(false);
  _lastPosition = kQueryNow;
}

void ItemPlacementController::DropGhost() {
  if (GameItem* ghost = _currentItem.Get()) {
    // Destruction waits for the end of the frame; the ghost goes out of sight now.
    ghost->Object().SetActive(false);
    GetRuntime().Destroy(ghost->Object());
  }
  _currentItem = {};
}

void ItemPlacementController::DropBatch() {
  if (!_jobHandle.Empty()) _jobHandle.Wait();
  _jobHandle = {};
  _isJobRunning = false;
  _shouldFireJob = false;
}

// --- Turning, approving, clearing ----------------------------------------------------------

void ItemPlacementController::Rotate() {
  engine::NodeTransform& cursor = Transform();
  Vec3 angles = cursor.EulerAngles();
  angles.y = SnapYaw(angles.y + 45.0f);
  cursor.SetEulerAngles(angles);
  // The footprint turned with the cursor: query and test it afresh.
  _lastPosition = kQueryNow;
}

bool ItemPlacementController::CanApprove() const {
  return IsGhostShown() && !IsTestPending() && _spotPassed;
}

GameItem* ItemPlacementController::Approve() {
  if (!CanApprove()) return nullptr;
  GameItem& ghost = *_currentItem.Get();
  engine::SceneObject* bags = settings._itemsBags.Get();
  if (!ENGINE_CHECK(bags != nullptr, "ItemPlacementController::Approve(): no _itemsBags to place '",
                    ghost.ItemDescription()->Id, "' under"))
    return nullptr;
  const ItemDescription& item = *ghost.ItemDescription();
  GameItem& copy = item.Instantiate(ghost.Transform().Position(), ghost.Transform().Rotation(), &bags->Transform());
  copy.SetLayer(item.CanBeStacked ? Layers::Layer_Miniva : Layers::Layer_Props);
  copy.Object().AddComponent<PlacedItem>();
  const ItemControls* controls = Controls();
  copy.SetTintColor(controls != nullptr ? controls->GetTintColor() : engine::Color::White());
  copy.SetBaseColor(controls != nullptr ? controls->GetBaseColor() : engine::Color::White());
  // Put into the liquid, it splashes; a water-only item (a boat) floats on it.
  SettleOnLiquid(copy.Object(), ReadLiquid().depth, item.CanPlaceOnWater == ItemDescription::WaterStatus::WaterOnly);

  ShowGhost(true);
  SetGhostLook(false);
  SetApproveActive(false);
  _spotPassed = false;
  // Query the floor again once two physics steps have passed: the copy is part of the world
  // by then, and a stackable one may carry the ghost.
  _positionFrameSkip = 2;
  _lastPosition = kQueryNow;
  Tutorials::ActionSequence::CompleteAction(Tutorials::ActionKeys::PlacedItem);
  return &copy;
}

void ItemPlacementController::ClearAll() {
  engine::SceneObject* bags = settings._itemsBags.Get();
  if (bags == nullptr) return;
  std::vector<engine::SceneObject*> placed;
  for (engine::NodeTransform* child : bags->Transform().Children())
    if (child->Object().GetComponent<PlacedItem>() != nullptr) placed.push_back(&child->Object());
  for (engine::SceneObject* object : placed) {
    // Out of sight and out of the physics world now; destroyed at the end of the frame.
    object->SetActive(false);
    GetRuntime().Destroy(*object);
  }
}

// --- Reading the state ---------------------------------------------------------------------

GameItem* ItemPlacementController::CurrentItem() const { return _currentItem.Get(); }

bool ItemPlacementController::IsGhostShown() const {
  const GameItem* ghost = _currentItem.Get();
  return ghost != nullptr && ghost->Object().ActiveFlag();
}

Vec3 ItemPlacementController::GetCurrentPosition() const {
  if (const GameItem* ghost = _currentItem.Get()) return ghost->Transform().Position();
  return Transform().Position();
}

engine::Quat ItemPlacementController::GetCurrentRotation() const {
  if (const GameItem* ghost = _currentItem.Get()) return ghost->Transform().Rotation();
  return Transform().Rotation();
}

// --- The frame -----------------------------------------------------------------------------

void ItemPlacementController::OnFrame() {
  if (_currentItem.Get() == nullptr) return;
  HandleDrag();
  if (_positionFrameSkip <= 0) FloorQuery();
  if (!_isJobRunning && _shouldFireJob) {
    _shouldFireJob = false;
    StartFootprintBatch();
  }
}

void ItemPlacementController::OnAfterUpdate() {
  if (!_isJobRunning) return;
  if (!FootprintRays::Of(GetRuntime()).IsDone(_jobHandle)) return;
  CollectFootprintBatch();
}

void ItemPlacementController::OnPhysicsStep() {
  if (_positionFrameSkip > 0) --_positionFrameSkip;
}

void ItemPlacementController::OnDisable() {
  DropGhost();
  if (engine::SceneObject* beam = settings._beam.Get()) beam->SetActive(false);
  DropBatch();
  _spotPassed = false;
  _isDown = false;
}

void ItemPlacementController::HandleDrag() {
  engine::Runtime& rt = GetRuntime();
  const engine::Input* input = engine::Input::Find(rt);
  if (input == nullptr) return;
  const Vec2 pointer = input->PointerPosition();

  if (input->PointerPressed() && !engine::ui::IsOverUi(rt, pointer)) {
    if (engine::gfx::Camera* camera = MainCamera()) {
      const engine::Ray ray = camera->RayThroughScreenPoint(pointer);
      if (engine::PhysicsWorld::Of(rt).CastRay(ray, engine::kUnlimited, kDragMask)) {
        _lastTouchPosition = pointer;
        _isDown = true;
      }
    }
  }

  if (_isDown && input->PointerHeld()) {
    const Vec2 d = pointer - _lastTouchPosition;
    engine::gfx::Camera* camera = MainCamera();
    if ((std::fabs(d.x) >= 0.001f || std::fabs(d.y) >= 0.001f) && camera != nullptr) {
      // Screen x runs along the camera's -x: frames are right-handed and the camera looks
      // along its +z. Screen y runs along its forward axis; the height is dropped below.
      const Vec3 inCamera(-d.x * settings._sensitivity.x, 0.0f, d.y * settings._sensitivity.y);
      engine::NodeTransform& cursor = Transform();
      const Vec3 world = cursor.Position() + camera->Transform().DirectionToWorld(inCamera) * Time().DeltaTime();
      const engine::NodeTransform* parent = cursor.Parent();
      Vec3 local = parent != nullptr ? parent->PointToLocal(world) : world;
      local.x = std::clamp(local.x, settings._limitsX.x, settings._limitsX.y);
      local.z = std::clamp(local.z, settings._limitsZ.x, settings._limitsZ.y);
      // The cursor keeps its height over the tray: a drag towards or away from the camera,
      // or one pushing against a limit, never takes it down into the ground.
      local.y = cursor.LocalPosition().y;
      cursor.SetLocalPosition(local);
      _lastTouchPosition = pointer;
    }
  }

  if (input->PointerReleased()) _isDown = false;
}

void ItemPlacementController::FloorQuery() {
  engine::NodeTransform& cursor = Transform();
  const Vec3 local = cursor.LocalPosition();
  const LiquidReading liquid = ReadLiquid();
  // A sampler's reading arrives some steps after the cursor moved; the ghost settles on the
  // liquid when it does.
  if (glm::distance(local, _lastPosition) < kMoveThreshold && !LiquidChanged(liquid, _lastLiquid)) return;
  _lastPosition = local;
  _lastLiquid = liquid;

  const std::optional<engine::RayHit> hit = engine::PhysicsWorld::Of(GetRuntime())
                                                .CastRay(engine::Ray{cursor.Position(), Vec3(0.0f, -1.0f, 0.0f)},
                                                         engine::kUnlimited, settings._layerMask);
  GameItem* ghost = _currentItem.Get();
  if (hit) {
    const float height = std::max(hit->point.y, liquid.surface);
    const Vec3 at(hit->point.x, height, hit->point.z);
    ghost->Transform().SetPosition(at);
    if (engine::SceneObject* beam = settings._beam.Get()) beam->Transform().SetPosition(at);
    ShowGhost(true);
    _shouldFireJob = true;
  } else {
    // Nothing under the cursor: nothing to test and nothing to approve there.
    ShowGhost(false);
    _shouldFireJob = false;
    _spotPassed = false;
    SetApproveActive(false);
  }
}

void ItemPlacementController::StartFootprintBatch() {
  if (!_jobHandle.Empty()) _jobHandle.Wait();
  _jobHandle = {};
  _isJobRunning = true;
  const engine::NodeTransform& cursor = Transform();
  const auto origins = FootprintOrigins(cursor.Position(), glm::normalize(cursor.Right()), glm::normalize(cursor.Forward()));
  std::vector<engine::RayQuery> queries;
  queries.reserve(origins.size());
  for (const Vec3& origin : origins)
    queries.push_back(engine::RayQuery{engine::Ray{origin, Vec3(0.0f, -1.0f, 0.0f)}, engine::kUnlimited,
                                       settings._layerMask, engine::QueryTriggers::Ignore});
  engine::Runtime& rt = GetRuntime();
  _jobHandle = FootprintRays::Of(rt).Schedule(rt, std::move(queries), 1);
}

void ItemPlacementController::CollectFootprintBatch() {
  const std::vector<std::optional<engine::RayHit>> results = _jobHandle.Results();
  _jobHandle = {};
  _isJobRunning = false;
  _spotPassed = false;
  GameItem* ghost = _currentItem.Get();
  // Nothing to judge for a ghost that is gone or stands on nothing any more.
  if (ghost == nullptr || !ghost->Object().ActiveFlag()) return;
  const bool passed = EvaluateFootprint(results, ghost->Transform().Position().y, ReadLiquid(),
                                        ghost->ItemDescription()->CanPlaceOnWater);
  SetGhostLook(passed);
  SetApproveActive(passed);
  _spotPassed = passed;
}

// --- Helpers ---------------------------------------------------------------------------------

void ItemPlacementController::ShowGhost(bool shown) {
  if (GameItem* ghost = _currentItem.Get()) ghost->Object().SetActive(shown);
  if (engine::SceneObject* beam = settings._beam.Get()) beam->SetActive(shown);
}

void ItemPlacementController::SetGhostLook(bool good) {
  GameItem* ghost = _currentItem.Get();
  const std::shared_ptr<engine::gfx::Material>& look = good ? settings._goodGhostMaterial : settings._badGhostMaterial;
  if (ghost != nullptr && look != nullptr) ghost->SetAllMaterials(look);
}

void ItemPlacementController::SetApproveActive(bool active) {
  if (ItemControls* controls = Controls()) controls->SetV(active);
}

ItemControls* ItemPlacementController::Controls() {
  if (ItemControls* c = settings._itemControls.Get()) return c;
  if (ItemControls* c = _foundControls.Get()) return c;
  if (ItemControls* found = GetRuntime().FindByType<ItemControls>(true)) {
    _foundControls = found->HandleAs<ItemControls>();
    return found;
  }
  if (!_controlsMissingReported) {
    _controlsMissingReported = true;
    engine::Log::Warning("ItemPlacementController '" + Object().Name() +
                         "': no ItemControls in the loaded scenes; the approve button is not updated");
  }
  return nullptr;
}

engine::gfx::Camera* ItemPlacementController::MainCamera() {
  if (engine::gfx::Camera* c = _camera.Get()) return c;
  if (engine::SceneObject* tagged = GetRuntime().FindByTag(kMainCameraTag))
    if (auto* camera = tagged->GetComponent<engine::gfx::Camera>()) {
      _camera = camera->HandleAs<engine::gfx::Camera>();
      return camera;
    }
  return nullptr;
}

}  // namespace Tessarin::Miniva
