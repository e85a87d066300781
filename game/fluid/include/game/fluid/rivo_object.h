#pragma once
// A moving object that disturbs the ground under the liquid: it marks the ground chunks of
// the area it covers (and of the area it left) for recapture whenever it moves.
//
// Moves are measured in each simulation's own frame: an object that turns or moves together
// with a grid (the terrain and the liquid on the turning stand) changes nothing under that
// grid and marks nothing, while one that stays put as a grid turns under it marks that grid.
// The old area is the one it covered in the grid's frame, wherever the grid is now.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"

namespace RIVO {

class RivoSimulation;

class RivoObject : public engine::ComponentBase<RivoObject> {
 public:
  struct Settings {
    engine::Vec3 center{0.0f};
    float radius = 1.0f;
  };

  RivoObject() = default;
  RivoObject(const RivoObject& other) : ComponentBase(other), settings(other.settings) {}

  /// Marks its area in every activated simulation and remembers where it is in each.
  void OnEnable() override;
  /// Marks the area it last covered in every simulation it knows.
  void OnDisable() override;
  /// For each activated simulation: when dirty, or when its pose, scale, centre or radius in
  /// that simulation's frame changed, marks the area it left and the area it covers there.
  /// A simulation seen for the first time (activated since) is only remembered.
  void OnFrame() override;

  /// Local centre of the disturbed area; a change of at least 1e-5 units marks the object dirty.
  engine::Vec3 Center() const { return settings.center; }
  void SetCenter(const engine::Vec3& value);
  /// Local radius of the disturbed area; any change marks the object dirty.
  float Radius() const { return settings.radius; }
  void SetRadius(float value);
  /// Forces a recapture on the next frame.
  void MarkAsDirty() { dirty = true; }
  bool Dirty() const { return dirty; }

  /// Set directly, a change is seen at the next frame's comparison of the covered area.
  Settings settings;

 private:
  /// Where the object was last seen by one simulation, in that simulation's frame.
  struct Seen {
    engine::Ref<RivoSimulation> simulation;
    engine::Mat4 matrix{1.0f};
    engine::Vec3 position{0.0f};
    /// settings.radius, and the world radius of the area it covered.
    float localRadius = 0.0f;
    float worldRadius = 0.0f;
  };
  Seen Measure(const RivoSimulation& sim, float worldRadius) const;
  static void Mark(RivoSimulation& sim, const Seen& area);

  bool dirty = false;
  std::vector<Seen> seen;
};

}  // namespace RIVO
