#pragma once
// A moving object that disturbs the ground under the liquid: it marks the ground chunks of
// the area it covers (and of the area it left) for recapture whenever it moves.
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace RIVO {

class RivoObject : public engine::ComponentBase<RivoObject> {
 public:
  struct Settings {
    engine::Vec3 center{0.0f};
    float radius = 1.0f;
  };

  RivoObject() = default;
  RivoObject(const RivoObject& other) : ComponentBase(other), settings(other.settings) {}

  void OnEnable() override;
  void OnDisable() override;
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
  void Remember();

  bool dirty = false;
  float expectedRadius = 0.0f;
  engine::Mat4 expectedMatrix{1.0f};
  engine::Vec3 expectedPosition{0.0f};
};

}  // namespace RIVO
