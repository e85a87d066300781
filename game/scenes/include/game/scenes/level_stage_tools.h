#pragma once
// The game's StageTools: the stage machine's calls reach the level scene's terrain, liquid,
// planting manager, item placement controller, stand and finished piece's picture. The
// terrain, the simulation and the ground object are found in the level scene when the stage
// manager is created (inactive objects included); the planting manager, the item placement
// controller (also when inactive), the stand's Rotator and the FinishedPiecePicture are found
// by type in the loaded scenes at the moment of each call.
// A tool the level scene lacks when a call needs it is a fault of the scene's content: one
// error line names the missing class and the call (once per class and level scene), and that
// call does nothing. Every call but ChangeHeightControllerState needs FindTools first (a call
// before it is refused through ENGINE_CHECK).

#include <cstdint>

#include "engine/core/handle.h"
#include "game/level/stage_tools.h"

namespace engine {
class Runtime;
class Scene;
}  // namespace engine

namespace RIVO {
class RivoObject;
class RivoSimulation;
}  // namespace RIVO

namespace Tessarin::Miniva {

class TerrainObject;

namespace Scenes {

class LevelStageTools final : public StageTools {
 public:
  /// scene: the level scene; it owns the stage manager that owns these tools, so it outlives them.
  explicit LevelStageTools(engine::Scene& scene) : scene_(&scene) {}

  void FindTools(engine::Runtime& runtime) override;
  void ChangeHeightControllerState(bool isOn) override;
  void SetMeshCollider() override;
  void SetMeshColliderOff() override;
  void SetSimulating(bool simulating) override;
  void ActivateSimulationObject() override;
  void UpdateGround() override;
  void MarkAsDirty() override;
  void PreparePlanting() override;
  void ClearPlanting() override;
  void ClearAllItems() override;
  void ForceRotation(float heading) override;
  void StartAutoRotation() override;
  void KeepPictureOfPiece(int level) override;

 private:
  enum Tool : std::uint8_t {
    kTerrain = 1 << 0,
    kSimulation = 1 << 1,
    kGroundObject = 1 << 2,
    kPlanting = 1 << 3,
    kPlacement = 1 << 4,
    kRotator = 1 << 5,
    kPicture = 1 << 6,
  };
  /// False, refusing the call through ENGINE_CHECK, before FindTools.
  bool Ready(const char* call) const;
  /// p, or null after one error line (per tool) naming what is missing and the call.
  template <class T>
  T* Need(T* p, Tool tool, const char* className, const char* call);

  engine::Scene* scene_;
  // The runtime the stage manager lives in (from FindTools); it outlives the scene.
  engine::Runtime* runtime_ = nullptr;
  engine::Ref<TerrainObject> terrain_;
  engine::Ref<RIVO::RivoSimulation> simulation_;
  engine::Ref<RIVO::RivoObject> groundObject_;
  std::uint8_t reported_ = 0;
};

}  // namespace Scenes
}  // namespace Tessarin::Miniva
