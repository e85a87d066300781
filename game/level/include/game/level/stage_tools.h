#pragma once
// Every call the stage machine makes into the stages. The stages (terrain, liquid, planting,
// items, the stand) sit above the level and depend on it, so the machine reaches them only
// through this interface; the level scene's builder (game/scenes) sets the implementation on
// the StageManager. The machine calls these in a fixed order inside each transition (see
// stage_manager.h); an implementation does what the name says and nothing else.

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

  // Building: the sculpt handles.
  /// TextureHeightController.ChangeState(isOn): the handles show or fade.
  virtual void ChangeHeightControllerState(bool isOn) = 0;

  // The terrain's collider.
  /// TerrainObject.SetMeshCollider(): the collider takes the sculpted mesh.
  virtual void SetMeshCollider() = 0;
  /// TerrainObject.SetMeshColliderOff().
  virtual void SetMeshColliderOff() = 0;

  // The liquid.
  /// RivoSimulation.Simulating.
  virtual void SetSimulating(bool simulating) = 0;
  /// Sets the simulation's scene object active.
  virtual void ActivateSimulationObject() = 0;
  /// RivoSimulation.UpdateGround(): capture the sculpted ground as the liquid's floor.
  virtual void UpdateGround() = 0;
  /// RivoObject.MarkAsDirty(): the ground object must be captured again.
  virtual void MarkAsDirty() = 0;

  // Plant.
  /// PlantingManager.Prepare(): compute the planting spots.
  virtual void PreparePlanting() = 0;
  /// PlantingManager.Clear(): remove every plant.
  virtual void ClearPlanting() = 0;

  // Items.
  /// ItemPlacementController.ClearAll(): remove every placed item.
  virtual void ClearAllItems() = 0;

  // The stand.
  /// Rotator._forceToRotation = heading (degrees; negative releases the stand).
  virtual void ForceRotation(float heading) = 0;
  /// Rotator.StartAuto(): the stand turns on its own from now on.
  virtual void StartAutoRotation() = 0;

  // The kept picture.
  /// The level `level` is finished: keep a picture of the piece (FinishedPiecePicture).
  virtual void KeepPictureOfPiece(int level) = 0;
};

}  // namespace Tessarin::Miniva
