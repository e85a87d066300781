/*
 * Finds UI controls by object name and gives their button, screen rectangle or centre; a name that
 * matches no object, or an object without the needed component, yields null or an empty optional.
 */
#include "game/scenes/controls.h"

#include "engine/ui/canvas.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Miniva::Scenes {

engine::ui::Button* FindButton(const engine::Runtime& runtime, std::string_view name) {
  engine::SceneObject* o = runtime.FindObjectByName(name);
  return o != nullptr ? o->GetComponent<engine::ui::Button>() : nullptr;
}

std::optional<engine::Rect> ControlScreenRect(engine::Runtime& runtime, std::string_view name) {
  engine::SceneObject* o = runtime.FindObjectByName(name);
  if (o == nullptr) return std::nullopt;
  const engine::ui::RectNode* rect = o->GetComponent<engine::ui::RectNode>();
  if (rect == nullptr) return std::nullopt;
  // Layouts are brought up to date first, so the rectangle reflects changes made since the last
  // pass.
  engine::ui::UpdateAllLayouts(runtime);
  return rect->ScreenRect();
}

std::optional<engine::Vec2> ControlCentre(engine::Runtime& runtime, std::string_view name) {
  const auto rect = ControlScreenRect(runtime, name);
  if (!rect) return std::nullopt;
  return rect->Center();
}

}  // namespace Tessarin::Miniva::Scenes
