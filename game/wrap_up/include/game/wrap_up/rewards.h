#pragma once
// Reward cards: a card flies in along a curve and then spins, showing a catalogue item and its
// name; the picker gives every card a different random item; the manager shows a row of
// objects one after another.

#include <cstdint>
#include <vector>

#include "engine/core/routine.h"
#include "engine/core/runtime.h"
#include "engine/math/animation_curve.h"
#include "engine/math/types.h"
#include "engine/ui/graphic.h"
#include "game/catalogue/item_description.h"

namespace Tessarin::Miniva {

class GameItem;

/// One reward card. From its first frame the reward object flies from the start point to the
/// end point along a cubic Bezier curve whose two inner control points are the middle point,
/// growing from a tenth of its size; trails show during the flight and a burst near its end;
/// then it turns about its own up axis at 100 degrees per second.
class RewardBehaviour : public engine::ComponentBase<RewardBehaviour> {
 public:
  /// Degrees per second of the spin after the flight.
  static constexpr float kSpinSpeed = 100.0f;
  /// Share of the flight after which the burst shows.
  static constexpr float kBurstAt = 0.8f;

  struct Settings {
    engine::Ref<engine::SceneObject> _startPoint, _middlePoint, _endPoint;
    /// What flies and spins.
    engine::Ref<engine::SceneObject> _rewardObject;
    /// Seconds of the flight.
    float _introTime = 5.0f;
    /// Flight time (0..1) to path progress (0..1).
    engine::AnimationCurve _animCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    /// Shown near the end of the flight; the trails during it. Each may be absent.
    engine::Ref<engine::SceneObject> _fx, _followTrail1, _followTrail2;
    /// Where Setup puts the item.
    engine::Ref<engine::SceneObject> _rewardParent;
    /// Shows the item's Name; may be absent.
    engine::Ref<engine::ui::Text> _text;
  };

  RewardBehaviour() = default;
  RewardBehaviour(const RewardBehaviour& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._startPoint, settings._middlePoint, settings._endPoint, settings._rewardObject, settings._fx,
      settings._followTrail1, settings._followTrail2, settings._rewardParent);
    v(settings._text);
  }

  /// Takes the world positions of the three points; hides the burst and the trails.
  void OnCreate() override;
  /// Starts the flight ("_RewardIntroEnumerator").
  void OnFirstFrame() override;
  /// Spins once the flight is over.
  void OnFrame() override;

  /// Puts a copy of item under the reward parent and its name on the label; returns the copy.
  /// The copy casts no shadow (cards fly close to the camera). Throws what Instantiate throws.
  GameItem& Setup(const ItemDescription& itemDescription);

  /// B(a) with P0 = start, P1 = P2 = middle, P3 = end.
  static engine::Vec3 Bezier(const engine::Vec3& start, const engine::Vec3& middle, const engine::Vec3& end, float a);
  bool Spinning() const { return _rotate; }
  bool BurstShown() const { return _fxTrigger; }

 private:
  engine::Routine RewardIntroEnumerator();
  engine::Vec3 _startPos{0.0f}, _midPos{0.0f}, _endPos{0.0f};
  bool _rotate = false;
  bool _fxTrigger = false;
};

/// Before its first frame, gives each card a different item of the catalogue, chosen at random
/// (the runtime's shared random); a card for which no item is left is destroyed.
class RewardPicker : public engine::ComponentBase<RewardPicker> {
 public:
  struct Settings {
    std::vector<engine::Ref<RewardBehaviour>> _rewards;
  };
  RewardPicker() = default;
  RewardPicker(const RewardPicker&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._rewards); }
  void OnFirstFrame() override;
};

/// Shows a row of objects one after another, _delayTime apart, once started.
class RewardManager : public engine::ComponentBase<RewardManager> {
 public:
  struct Settings {
    std::vector<engine::Ref<engine::SceneObject>> _rewards;
    /// Seconds between two objects.
    float _delayTime = 0.14f;
  };
  RewardManager() = default;
  RewardManager(const RewardManager& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._rewards); }

  /// Hides every object of the row.
  void OnCreate() override;
  void OnFrame() override;
  /// The first object shows in the next frame. Bound to a scene event.
  void StartAnimation();
  /// The next object to show.
  std::int32_t CurrentIndex() const { return _currentIndex; }

 private:
  float _t = -1.0f;
  std::int32_t _currentIndex = 0;
};

}  // namespace Tessarin::Miniva
