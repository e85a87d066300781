#pragma once
// Turns its own node by the heading change of the stand: after every frame's updates its world
// heading is its heading at creation plus how far the stand has turned from the stand's
// InitialRotation; its own pitch and roll are kept.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace Tessarin::Miniva {

class Rotator;

class MatchRotation : public engine::ComponentBase<MatchRotation> {
 public:
  struct Settings {
    /// The stand followed; null: the first Rotator in the loaded scenes, found at creation
    /// (or at the first frame when there was none yet).
    engine::Ref<Rotator> _rotator;
  };

  MatchRotation() = default;
  /// Copies the settings; the copy takes its own angles at its creation.
  MatchRotation(const MatchRotation& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._rotator); }

  /// Takes its own world heading and the stand's initial heading (the stand is validated
  /// first, so it may be created after this component).
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnAfterUpdate() override;

  /// Own world heading at creation, degrees.
  float OriginalAngle() const { return _originalAngle; }
  /// Heading of the stand's InitialRotation, degrees.
  float StartAngle() const { return _startAngle; }
  Rotator* Followed() const;

 private:
  void TakeRotator();

  engine::Ref<Rotator> _rotator;
  float _originalAngle = 0.0f;
  float _startAngle = 0.0f;
};

}  // namespace Tessarin::Miniva
