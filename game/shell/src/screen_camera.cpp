/*
 * Ties objects to the camera's view. ScreenAnchor finds a camera in Setup, turns its anchor into a
 * screen point and moves its object along the ray through that point, on the first frame and, if
 * so set, on each later one. FindCanvasCamera and DepthTextureModeChanger stand apart from it: one
 * hands the main camera to a canvas at creation, the other switches a camera's depth output when
 * applied.
 */
#include "game/shell/screen_camera.h"


#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"

namespace Tessarin::Mobile {

namespace gfx = engine::gfx;

// Tries the configured camera, then the main one, then any camera in the runtime. With none at all
// the component disables itself.
void ScreenAnchor::Setup() {
  gfx::Camera* camera = settings._camera.Get();
  if (camera == nullptr) camera = gfx::FindMainCamera(GetRuntime());
  if (camera == nullptr) camera = GetRuntime().FindByType<gfx::Camera>();
  _camera = camera != nullptr ? camera->HandleAs<gfx::Camera>() : engine::Ref<gfx::Camera>();
  if (camera == nullptr) SetEnabled(false);
}

void ScreenAnchor::OnFirstFrame() {
  if (settings._anchorType != AnchorType::None) PositionUpdate();
}

void ScreenAnchor::OnFrame() {
  if (settings._updateType != UpdateType::Update) return;
  if (!_camera) Setup();
  // Setup may have found nothing, so the reference is tested again before it is used.
  if (!_camera) return;
  PositionUpdate();
}

// Viewport units run from the bottom left at (0, 0) to the top right at (1, 1). None and Target
// have no fixed point and give nullopt.
std::optional<engine::Vec2> ScreenAnchor::ViewportPoint(AnchorType type) {
  switch (type) {
    case AnchorType::Center: return engine::Vec2(0.5f, 0.5f);
    case AnchorType::Top: return engine::Vec2(0.5f, 1.0f);
    case AnchorType::Bottom: return engine::Vec2(0.5f, 0.0f);
    case AnchorType::Left: return engine::Vec2(0.0f, 0.5f);
    case AnchorType::Right: return engine::Vec2(1.0f, 0.5f);
    case AnchorType::TopRight: return engine::Vec2(1.0f, 1.0f);
    case AnchorType::TopLeft: return engine::Vec2(0.0f, 1.0f);
    case AnchorType::BottomRight: return engine::Vec2(1.0f, 0.0f);
    case AnchorType::BottomLeft: return engine::Vec2(0.0f, 0.0f);
    case AnchorType::None:
    case AnchorType::Target: break;
  }
  return std::nullopt;
}

void ScreenAnchor::PositionUpdate() {
  const gfx::Camera* camera = _camera.Get();
  if (camera == nullptr || settings._anchorType == AnchorType::None) return;
  engine::Vec2 screen(0.0f);
  if (settings._anchorType == AnchorType::Target) {
    const engine::ui::RectNode* target = settings._target.Get();
    if (target == nullptr) return;
    // The target's x and y are taken as screen pixels with no conversion.
    const engine::Vec3 p = target->Transform().Position();
    screen = engine::Vec2(p.x, p.y);
  } else {
    // Dereferenced unchecked because None and Target were dealt with above. For a camera rectangle
    // at x 100 and 800 wide, Center gives 100 + 0.5 * 800 = 500.
    const engine::Vec2 v = *ViewportPoint(settings._anchorType);
    const engine::IntRect px = camera->PixelRect();
    screen = engine::Vec2(static_cast<float>(px.x) + v.x * static_cast<float>(px.width),
                          static_cast<float>(px.y) + v.y * static_cast<float>(px.height));
  }
  const engine::Ray ray = camera->RayThroughScreenPoint(screen);
  Transform().SetPosition(ray.GetPoint(settings._distance));
}

void FindCanvasCamera::OnCreate() {
  auto* canvas = Object().GetComponent<engine::ui::Canvas>();
  gfx::Camera* camera = gfx::FindMainCamera(GetRuntime());
  // Without a main camera the canvas's reference is cleared. This runs once, so a camera made
  // later is not picked up here.
  if (canvas != nullptr) canvas->settings.worldCamera = camera != nullptr ? camera->Handle() : engine::Ref<engine::Component>();
}

}  // namespace Tessarin::Mobile

void DepthTextureModeChanger::Apply() {
  namespace gfx = engine::gfx;
  gfx::Camera* camera = settings._camera.Get();
  if (camera == nullptr) camera = gfx::FindMainCamera(GetRuntime());
  if (camera == nullptr) return;
  // Either bit turns on the same setting, and a mode with neither turns it off.
  camera->settings.depthNormals = (settings._mode & (Depth | DepthNormals)) != 0;
  if ((settings._mode & MotionVectors) != 0)
    engine::Log::Warning(engine::Str("DepthTextureModeChanger '", Object().Name(),
                                     "': the renderer makes no motion-vector texture; depth and normals only"));
  // The game is always running here, so once applied it stays applied.
  _wasSet = true;
}
