#pragma once
// The stage machine's calls into the terrain and the liquid. Those modules sit above the
// level, so the machine reaches them through this interface; the program connects an
// implementation when it builds the level scene (see game/scenes).

namespace engine {
class Runtime;
}

namespace Tessarin::Miniva {

class StageTools {
 public:
  virtual ~StageTools() = default;
  /// At the stage manager's creation: find the scene's TerrainObject, RivoSimulation and
  /// RivoObject by type, inactive objects included.
  virtual void FindTools(engine::Runtime& runtime) = 0;
  /// TextureHeightController.ChangeState(isOn): the sculpt handles show or hide.
  virtual void ChangeHeightControllerState(bool isOn) = 0;
  /// TerrainObject.SetMeshCollider(): the collider takes the sculpted mesh.
  virtual void SetMeshCollider() = 0;
  /// TerrainObject.SetMeshColliderOff().
  virtual void SetMeshColliderOff() = 0;
  /// RivoSimulation.Simulating.
  virtual void SetSimulating(bool simulating) = 0;
  /// Sets the simulation's scene object active.
  virtual void ActivateSimulationObject() = 0;
  /// RivoSimulation.UpdateGround(): capture the sculpted ground as the liquid's floor.
  virtual void UpdateGround() = 0;
  /// RivoObject.MarkAsDirty(): the ground object must be captured again.
  virtual void MarkAsDirty() = 0;
};

}  // namespace Tessarin::Miniva
