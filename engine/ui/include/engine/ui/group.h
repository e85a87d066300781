#pragma once
// Group opacity: multiplies the alpha of everything below it and can take its subtree out
// of ray casts and make its controls non-interactable.

#include "engine/core/runtime.h"

namespace engine::ui {

class GroupOpacity : public ComponentBase<GroupOpacity> {
 public:
  struct Settings {
    /// 0..1, multiplied with the alpha of every graphic of the subtree (nested groups multiply).
    float alpha = 1.0f;
    /// False: the subtree's graphics are ignored by UI ray casts.
    bool blocksRayCasts = true;
    /// False: buttons and toggles of the subtree do not react.
    bool interactable = true;
    /// True: groups above this one do not count for its subtree.
    bool ignoreParentGroups = false;
  };
  Settings settings;

  GroupOpacity() = default;
  GroupOpacity(const GroupOpacity& other) = default;
  void SetAlpha(float a) { settings.alpha = a; }
  float Alpha() const { return settings.alpha; }
};

/// The product of the alphas of the enabled groups at and above object.
float GroupAlpha(const SceneObject& object);
/// False when an enabled group at or above object does not block ray casts.
bool GroupBlocksRayCasts(const SceneObject& object);
/// False when an enabled group at or above object is not interactable.
bool GroupInteractable(const SceneObject& object);

}  // namespace engine::ui
