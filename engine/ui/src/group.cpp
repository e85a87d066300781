/*
 * Combines the enabled GroupOpacity components on an object and its ancestors into one answer: the
 * product of their alphas, or whether all of them allow ray casts or interaction. With no enabled
 * group the results are 1 and true.
 */
#include "engine/ui/group.h"

namespace engine::ui {

namespace {

template <class Fn>
void ForGroups(const SceneObject& object, Fn&& fn) {
  for (const SceneObject* o = &object; o != nullptr; o = o->Transform().Parent() ? &o->Transform().Parent()->Object() : nullptr) {
    bool stop = false;
    for (GroupOpacity* g : o->GetComponents<GroupOpacity>()) {
      if (!g->IsActiveAndEnabled()) continue;
      fn(*g);
      // Only noted here, so other groups on the same object still count before the climb ends.
      stop = stop || g->settings.ignoreParentGroups;
    }
    if (stop) return;
  }
}

}  // namespace

float GroupAlpha(const SceneObject& object) {
  float a = 1.0f;
  ForGroups(object, [&](const GroupOpacity& g) { a *= g.settings.alpha; });
  return a;
}

bool GroupBlocksRayCasts(const SceneObject& object) {
  bool blocks = true;
  ForGroups(object, [&](const GroupOpacity& g) { blocks = blocks && g.settings.blocksRayCasts; });
  return blocks;
}

bool GroupInteractable(const SceneObject& object) {
  bool on = true;
  ForGroups(object, [&](const GroupOpacity& g) { on = on && g.settings.interactable; });
  return on;
}

}  // namespace engine::ui
