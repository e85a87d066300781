#pragma once
// The Items stage's placement: a ghost of the picked item that the player drags over the tray,
// dropped onto the ground or onto the liquid surface under it, tested for an acceptable spot
// by nine downward rays on the physics workers, and copied into the landscape on approval.
//
// The controller's own node is the placement cursor: its position follows the drag (in the
// camera's frame, clamped to the limits, its local height kept), its yaw (steps of 45 degrees)
// is the rotation copies receive, and the ghost is its child. The liquid sampler, a child of
// the cursor in the level scene, moves with it.
//
// Frame by frame, while a ghost exists:
//   OnFrame        a press on the landscape (not over the UI) starts a drag, the drag moves
//                  the cursor; when the cursor moved 0.01 or more (or the liquid surface under
//                  it changed by as much), one ray down finds the floor: the ghost and the beam
//                  stand at the higher of the hit and the liquid surface and a footprint test
//                  is requested; then, when no batch runs, the requested batch is scheduled;
//   OnAfterUpdate  a finished batch is collected: the ghost looks good or bad and the approve
//                  button is interactable exactly when the footprint passed;
//   OnPhysicsStep  the pause after an approval counts down.
// Approve() places a copy only on a tested spot: never with no ghost, a hidden ghost (nothing
// under the cursor), a test requested or running, or a footprint that failed.
//
// Placed copies are children of _itemsBags and carry a PlacedItem; ClearAll() removes those and
// nothing else under the same parent (the plants).

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/math/types.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/query.h"
#include "game/catalogue/item_description.h"

namespace engine::gfx {
class Camera;
}

namespace RIVO {
class RivoSample;
}

namespace Tessarin::Miniva {

class GameItem;
class ItemControls;

class ItemPlacementController : public engine::ComponentBase<ItemPlacementController> {
 public:
  /// Highest acceptable surface, world y.
  static constexpr float MAX_HEIGHT = 1.2f;
  /// Rays of one footprint test.
  static constexpr int kFootprintRays = 9;
  /// Water 4, landscape 6 and props 10.
  static constexpr engine::LayerMask kDefaultLayerMask = 1104;
  /// The landscape layer alone: where a drag may start.
  static constexpr engine::LayerMask kDragMask = 64;

  struct Settings {
    /// The item control buttons; found by type (inactive ones too) on first use when unset.
    engine::Ref<ItemControls> _itemControls;
    /// The liquid sampler under the cursor (a child of it); none: no liquid anywhere.
    engine::Ref<RIVO::RivoSample> _waterSample;
    /// Ghost looks for an acceptable and an unacceptable spot.
    std::shared_ptr<engine::gfx::Material> _goodGhostMaterial;
    std::shared_ptr<engine::gfx::Material> _badGhostMaterial;
    /// The marker shown at the ghost's foot while the ghost is shown.
    engine::Ref<engine::SceneObject> _beam;
    /// Parent of every placed copy (the plants may share it).
    engine::Ref<engine::SceneObject> _itemsBags;
    /// Layers the floor and footprint rays hit.
    engine::LayerMask _layerMask = kDefaultLayerMask;
    /// World units per pixel per second of drag along screen x and screen y (the movement is
    /// scaled by the frame time, as the pointer's pixels are not).
    engine::Vec2 _sensitivity{1.0f, 1.0f};
    /// Allowed range (min, max) of the cursor's local x and z.
    engine::Vec2 _limitsX{-3.5f, 3.5f};
    engine::Vec2 _limitsZ{-3.5f, 3.5f};
  };

  /// The liquid as the sampler last read it under the cursor: depth and the world height of
  /// its surface (ground + depth); no reading is no liquid at all.
  struct LiquidReading {
    float depth = 0.0f;
    float surface = -std::numeric_limits<float>::infinity();
    bool operator==(const LiquidReading&) const = default;
  };

  ItemPlacementController() = default;
  /// Copies the configuration; the copy starts without a ghost.
  ItemPlacementController(const ItemPlacementController& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._itemControls, settings._waterSample, settings._beam, settings._itemsBags);
  }

  Settings settings;

  void OnFrame() override;
  void OnAfterUpdate() override;
  void OnPhysicsStep() override;
  /// Destroys the ghost, hides the beam, waits for a running batch and drops it.
  void OnDisable() override;

  /// Starts placing copies of item (the list entry's description): a new ghost under the cursor,
  /// whose yaw snaps to the nearest 45 degrees. Null ends placing and removes the ghost.
  void SetupNew(std::shared_ptr<const ItemDescription> item);
  /// Starts moving a placed item (edit mode): the cursor goes to the item's world x and z (its
  /// own world y kept) and takes the item's world rotation; the ghost is a copy of its
  /// description. The caller switches the item's collider off. Null removes the ghost.
  void SetupExisting(GameItem* placed);
  /// Turns the cursor by 45 degrees (yaw snapped to a multiple of 45, ties to even); the
  /// turned footprint is tested afresh.
  void Rotate();
  /// Places a copy at the ghost under _itemsBags (on the landscape layer when stackable, else
  /// the props layer) with the controls' tint and base colour, and pauses floor queries for
  /// two physics steps. Put into the liquid, the copy splashes and a WaterOnly one floats
  /// (game/water SettleOnLiquid). Refused (null) unless CanApprove().
  GameItem* Approve();
  /// Destroys every direct child of _itemsBags that carries a PlacedItem (a placed item);
  /// everything else there, the plants above all, stays. Virtual for the stage tools' tests.
  virtual void ClearAll();

  /// The ghost's world position and rotation; the cursor's while there is no ghost.
  engine::Vec3 GetCurrentPosition() const;
  engine::Quat GetCurrentRotation() const;

  /// The ghost, or null.
  GameItem* CurrentItem() const;
  /// A ghost exists and stands on a floor (is shown).
  bool IsGhostShown() const;
  /// A footprint test is requested or its batch is running.
  bool IsTestPending() const { return _shouldFireJob || _isJobRunning; }
  /// The last footprint test of the shown ghost passed (cleared by moves that hide the ghost,
  /// by an approval and by a new ghost).
  bool SpotPassed() const { return _spotPassed; }
  /// Approve() would place a copy now: a shown ghost on a tested, acceptable spot, no test
  /// requested or running. Edit mode's move asks the same before it moves the edited item.
  bool CanApprove() const;
  bool IsDragging() const { return _isDown; }
  /// Physics steps left before floor queries resume after an approval.
  int PositionFrameSkip() const { return _positionFrameSkip; }

  /// degrees snapped to the nearest multiple of 45, ties to the even multiple (22.5 -> 0,
  /// 67.5 -> 90), in [0, 360].
  static float SnapYaw(float degrees);
  /// The nine ray origins around p, o = 0.1 * ObjectScaleFactor along the unit right and
  /// forward axes: p, p+oR, p-oR, p+oF, p-oF, p+oR+oF, p+oR-oF, p-oR+oF, p-oR-oF.
  static std::array<engine::Vec3, kFootprintRays> FootprintOrigins(const engine::Vec3& p, const engine::Vec3& right,
                                                                   const engine::Vec3& forward);
  /// The verdict on the nine results: every ray hit, the surface there (the liquid's where it
  /// lies more than 0.1 deep and more than 0.1 over the hit, else the hit) no higher than
  /// MAX_HEIGHT and within 0.1 of ghostY, on a hit object layer the water rule accepts (the
  /// landscape; over liquid only for WaterOnly and Both, on dry ground only for None and Both).
  /// A hit whose collider is gone fails. Throws std::out_of_range for a rule outside the
  /// enumeration (when the evaluation reaches it).
  static bool EvaluateFootprint(const std::vector<std::optional<engine::RayHit>>& hits, float ghostY,
                                const LiquidReading& liquid, ItemDescription::WaterStatus rule);
  /// What the sampler gives now: its depth and surface height once it has a result.
  LiquidReading ReadLiquid() const;

 private:
  void Prepare();
  void CreateGhost(const ItemDescription& item);
  void DropGhost();
  void DropBatch();
  void HandleDrag();
  void FloorQuery();
  void StartFootprintBatch();
  void CollectFootprintBatch();
  void ShowGhost(bool shown);
  void SetGhostLook(bool good);
  void SetApproveActive(bool active);
  ItemControls* Controls();
  engine::gfx::Camera* MainCamera();

  // Runtime state (never copied).
  engine::Ref<GameItem> _currentItem;
  engine::Ref<engine::gfx::Camera> _camera;
  // The controls found by type when settings._itemControls is unset.
  engine::Ref<ItemControls> _foundControls;
  engine::RayBatch _jobHandle;
  bool _shouldFireJob = false;
  bool _isJobRunning = false;
  bool _spotPassed = false;
  engine::Vec3 _lastPosition{0.0f};
  LiquidReading _lastLiquid;
  engine::Vec2 _lastTouchPosition{0.0f};
  bool _isDown = false;
  int _positionFrameSkip = 0;
  bool _controlsMissingReported = false;
};

}  // namespace Tessarin::Miniva
