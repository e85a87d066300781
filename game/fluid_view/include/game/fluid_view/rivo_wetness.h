#pragma once
// Wet ground: hands the wetness variables of the simulation under this object (ground and wet
// depth "_RivoDataA", "_RivoCountXZ", the world-to-column matrix "_RivoMatrix") to the
// renderer on the same object after every step and every frame, so that its materials can
// darken and gloss the ground where the liquid stands or stood (shaders/Terrain/TerrainLit).
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/gfx/material.h"

namespace engine::gfx {
class MeshRenderer;
}

namespace RIVO {

class RivoSimulation;

class RivoWetness : public engine::ComponentBase<RivoWetness> {
 public:
  struct Settings {
    /// The simulation preferred when several cover the object (null: the one under it).
    engine::Ref<RivoSimulation> simulation;
  };

  RivoWetness() = default;
  RivoWetness(const RivoWetness& other) : ComponentBase(other), settings(other.settings) {}
  ~RivoWetness() override;

  void OnEnable() override;
  void OnFrame() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  /// The simulation whose OnUpdated this component follows (null: none).
  RivoSimulation* RegisteredSimulation() const;
  /// The renderer on this object, fetched when enabled (and again while there is none).
  engine::gfx::MeshRenderer* CachedRenderer() const;

  /// Writes the registered simulation's wetness variables into the renderer's overrides
  /// (nothing without an activated simulation or a renderer). Also the OnUpdated handler.
  void HandleUpdated();

  Settings settings;

 private:
  void Unsubscribe();
  void FetchRenderer();

  engine::Ref<engine::gfx::MeshRenderer> cachedRenderer;
  engine::gfx::PropertySheet properties;
  engine::Ref<RivoSimulation> registeredSimulation;
  engine::ListenerId registeredListener = 0;
};

}  // namespace RIVO
