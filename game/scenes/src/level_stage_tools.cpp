/*
 * Passes stage-change requests on to the level's terrain, fluid simulation, ground object,
 * planting, item placement, rotator and finished-piece picture. FindTools has to run first: it
 * keeps the runtime and looks up three objects in the scene once, while the other tools are looked
 * up through the runtime at each call. Apart from the height controller's switch, a request passes
 * Ready, which stops it before FindTools, and then Need, which turns a missing object into a
 * logged error and a skipped call.
 */
#include "game/scenes/level_stage_tools.h"

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "game/fluid/rivo_object.h"
#include "game/fluid/rivo_simulation.h"
#include "game/items/item_placement_controller.h"
#include "game/planting/planting_manager.h"
#include "game/presentation/finished_piece.h"
#include "game/presentation/rotator.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"

namespace Tessarin::Miniva::Scenes {

namespace {

/// The first T in scene's objects, inactive ones included, as a handle.
template <class T>
engine::Ref<T> FindInScene(const engine::Scene& scene) {
  // Stops at the first root whose tree holds a T, so with several in the scene the order of the
  // roots decides which one is used.
  for (engine::SceneObject* root : scene.RootObjects())
    if (T* found = root->GetComponentInChildren<T>(true)) return found->template HandleAs<T>();
  // An empty handle is not reported here; Need reports it when a call first wants the object.
  return {};
}

}  // namespace

// Hands p back unchanged, or logs and returns null. Each tool has its own bit in reported_, so a
// missing object is logged once and not at every call: without a TerrainObject, SetMeshCollider
// logs and a later SetMeshColliderOff is silent. A new Tool value needs a bit of its own.
template <class T>
T* LevelStageTools::Need(T* p, Tool tool, const char* className, const char* call) {
  if (p != nullptr) return p;
  if ((reported_ & tool) == 0) {
    reported_ |= tool;
    engine::Log::Error(engine::Str("LevelStageTools: the level scene '", scene_->Name(), "' has no ", className,
                                   "; ", call, " does nothing"));
  }
  return nullptr;
}

// FindTools sets runtime_ along with the three handles, so a true result means the lookups were
// made, not that they found anything; Need covers that part.
bool LevelStageTools::Ready(const char* call) const {
  return ENGINE_CHECK(runtime_ != nullptr, "LevelStageTools::", call, "(): called before FindTools (the stage manager's creation)");
}

// Keeps the runtime's address, so the runtime must outlive these calls, and scene_ must be set
// beforehand. Calling it again replaces the handles but leaves reported_ as it was.
void LevelStageTools::FindTools(engine::Runtime& runtime) {
  runtime_ = &runtime;
  terrain_ = FindInScene<TerrainObject>(*scene_);
  simulation_ = FindInScene<RIVO::RivoSimulation>(*scene_);
  groundObject_ = FindInScene<RIVO::RivoObject>(*scene_);
}

// Goes to a static function, so it needs neither FindTools nor an object in the scene.
void LevelStageTools::ChangeHeightControllerState(bool isOn) { TextureHeightController::ChangeState(isOn); }

void LevelStageTools::SetMeshCollider() {
  if (!Ready("SetMeshCollider")) return;
  if (auto* t = Need(terrain_.Get(), kTerrain, "TerrainObject", "TerrainObject.SetMeshCollider()")) t->SetMeshCollider();
}

void LevelStageTools::SetMeshColliderOff() {
  if (!Ready("SetMeshColliderOff")) return;
  if (auto* t = Need(terrain_.Get(), kTerrain, "TerrainObject", "TerrainObject.SetMeshColliderOff()"))
    t->SetMeshColliderOff();
}

void LevelStageTools::SetSimulating(bool simulating) {
  if (!Ready("SetSimulating")) return;
  if (auto* s = Need(simulation_.Get(), kSimulation, "RivoSimulation", "RivoSimulation.Simulating"))
    s->SetSimulating(simulating);
}

void LevelStageTools::ActivateSimulationObject() {
  if (!Ready("ActivateSimulationObject")) return;
  if (auto* s = Need(simulation_.Get(), kSimulation, "RivoSimulation", "activating the simulation"))
    s->Object().SetActive(true);
}

void LevelStageTools::UpdateGround() {
  if (!Ready("UpdateGround")) return;
  if (auto* s = Need(simulation_.Get(), kSimulation, "RivoSimulation", "RivoSimulation.UpdateGround()"))
    s->UpdateGround();
}

void LevelStageTools::MarkAsDirty() {
  if (!Ready("MarkAsDirty")) return;
  if (auto* o = Need(groundObject_.Get(), kGroundObject, "RivoObject", "RivoObject.MarkAsDirty()")) o->MarkAsDirty();
}

void LevelStageTools::PreparePlanting() {
  if (!Ready("PreparePlanting")) return;
  // Looked up at each call, without the flag for inactive objects that ClearAllItems passes.
  PlantingManager* found = runtime_->FindByType<PlantingManager>();
  if (auto* p = Need(found, kPlanting, "PlantingManager", "PlantingManager.Prepare()")) p->Prepare();
}

void LevelStageTools::ClearPlanting() {
  if (!Ready("ClearPlanting")) return;
  PlantingManager* found = runtime_->FindByType<PlantingManager>();
  if (auto* p = Need(found, kPlanting, "PlantingManager", "PlantingManager.Clear()")) p->Clear();
}

void LevelStageTools::ClearAllItems() {
  if (!Ready("ClearAllItems")) return;
  // The Items group is already hidden when going back from Items: search inactive objects too.
  ItemPlacementController* found = runtime_->FindByType<ItemPlacementController>(true);
  if (auto* p = Need(found, kPlacement, "ItemPlacementController", "ItemPlacementController.ClearAll()"))
    p->ClearAll();
}

void LevelStageTools::ForceRotation(float heading) {
  if (!Ready("ForceRotation")) return;
  Rotator* found = runtime_->FindByType<Rotator>();
  // Writes the field directly; the rotator's own code decides when the heading takes effect.
  if (auto* r = Need(found, kRotator, "Rotator", "Rotator._forceToRotation")) r->_forceToRotation = heading;
}

void LevelStageTools::StartAutoRotation() {
  if (!Ready("StartAutoRotation")) return;
  Rotator* found = runtime_->FindByType<Rotator>();
  if (auto* r = Need(found, kRotator, "Rotator", "Rotator.StartAuto()")) r->StartAuto();
}

void LevelStageTools::KeepPictureOfPiece(int level) {
  if (!Ready("KeepPictureOfPiece")) return;
  FinishedPiecePicture* found = runtime_->FindByType<FinishedPiecePicture>();
  if (auto* p = Need(found, kPicture, "FinishedPiecePicture", "FinishedPiecePicture.KeepPicture()")) p->KeepPicture(level);
}

}  // namespace Tessarin::Miniva::Scenes
