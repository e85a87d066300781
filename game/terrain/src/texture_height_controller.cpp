/*
 * Lets the player drag a handle up and down and passes its height to the terrain tile it stands
 * for. Each frame a handle updates its fade, then its drag: a press on its own collider starts the
 * drag, moves while held change the height, and release ends it. The fade state and the time of
 * its last change are shared through the runtime, so touching one handle fades them together.
 * Setup must run first, since it links the handle to its WorldTextureDisplacement.
 */
#include "game/terrain/texture_height_controller.h"

#include <cmath>

#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/world_texture_displacement.h"

namespace Tessarin::Miniva {

using engine::Vec2;
using engine::Vec3;

TextureHeightController::SharedState* TextureHeightController::Shared() {
  engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? &runtime->Services().GetOrAdd<SharedState>() : nullptr;
}

bool TextureHeightController::State() {
  const SharedState* s = Shared();
  return s != nullptr && s->_state;
}

double TextureHeightController::LastChange() {
  const SharedState* s = Shared();
  return s != nullptr ? s->_lastChange : 0.0;
}

void TextureHeightController::ChangeState(bool isOn) {
  SharedState* s = Shared();
  if (!ENGINE_CHECK(s != nullptr, "TextureHeightController::ChangeState(): called with no runtime alive")) return;
  s->_state = isOn;
  s->_lastChange = engine::Runtime::Current()->Time().RealTime();
}

void TextureHeightController::Setup(WorldTextureDisplacement& worldTextureDisplacement, Vec2 chunkIndex) {
  _worldTextureDisplacement = worldTextureDisplacement.HandleAs<WorldTextureDisplacement>();
  _chunkIndex = chunkIndex;
  if (auto* collider = GetComponent<engine::Collider>()) _collider = collider->HandleAs<engine::Collider>();
  if (auto* renderer = Object().GetComponentInChildren<engine::gfx::MeshRenderer>(true)) {
    _renderer = renderer->HandleAs<engine::gfx::MeshRenderer>();
    // The material's own alpha becomes the level the handle fades back to.
    if (const auto& material = renderer->SharedMaterial())
      _originalColor = engine::Color(material->GetVector(KEY_Color, engine::Color::White().ToVec4()));
  }
  _currentColor = _originalColor;
  _materialPropertyBlock.Clear();
  if (engine::gfx::Camera* camera = FindMainCamera(GetRuntime())) _camera = camera->HandleAs<engine::gfx::Camera>();
  // Paints the tile and displaces the mesh right away, once for each handle set up.
  UpdateTerrainChunk();
}

// Relative to the parent node, while the drag below and its _limits use world heights.
float TextureHeightController::Height() const { return Transform().LocalPosition().y; }

void TextureHeightController::UpdateTerrainChunk() {
  if (WorldTextureDisplacement* receiver = _worldTextureDisplacement.Get())
    receiver->SetControllerHeight(_chunkIndex, Height());
}

void TextureHeightController::OnFrame() {
  HandleColor();
  HandleMouse();
}

void TextureHeightController::OnDisable() {
  // A handle that is enabled again starts at alpha zero and fades in from there.
  _currentColor.a = 0.0f;
  ApplyColor();
}

void TextureHeightController::HandleMouse() {
  WorldTextureDisplacement* receiver = _worldTextureDisplacement.Get();
  if (receiver == nullptr) return;
  engine::Runtime& rt = GetRuntime();
  const PointerState pointer = ReadPointer(rt);
  engine::gfx::Camera* camera = _camera.Get();

  if (pointer.pressed) {
    const Vec2 p = pointer.position;
    if (IsOverUI(rt, p) || camera == nullptr) return;
    const engine::gfx::Ray view = camera->RayThroughScreenPoint(p);
    const auto hit = engine::PhysicsWorld::Of(rt).CastRay(view, engine::kUnlimited,
                                                          engine::layers::Bit(kHandleLayer));
    // Each handle runs this same cast on a press, and only the one whose collider was hit goes on.
    // The null test keeps a handle without a collider from matching an empty hit.
    if (!hit || hit->collider.Get() == nullptr || hit->collider.Get() != _collider.Get()) return;
    _startPos = p;
    _isDown = true;
    receiver->PaintMarker(_chunkIndex);
    receiver->SetSelected(true);
    // Starts the fade-out: the handles stay faded for INACTIVE_TIME, counted from this press, and
    // then return.
    ChangeState(false);
    receiver->ReportAction("MovedController");
  } else if (_isDown && pointer.held) {
    const Vec2 p = pointer.position;
    // Only vertical pointer movement counts, measured from the last accepted position.
    if (std::fabs(_startPos.y - p.y) < 0.001f || camera == nullptr) return;
    const Vec3 h = Transform().Position();
    const Vec3 c = camera->Transform().Position();
    // The point on the pointer's ray at this distance gives the new height: a camera at y 10, d =
    // 10 and a direction with y = -0.8 give 10 - 8 = 2.
    const float d = glm::length(c - h);
    // Measured from the camera, as d is: the ray's own origin lies on the near plane, and
    // starting there would make the handle jump at the first move.
    const float y = (c + camera->RayThroughScreenPoint(p).direction * d).y;
    // A move past the limits is dropped, not clamped, so the handle stays at its last accepted
    // height.
    if (y < settings._limits.x || y > settings._limits.y) return;
    Transform().SetPosition(Vec3(h.x, y, h.z));
    UpdateTerrainChunk();
    _startPos = p;
  } else if (_isDown && !pointer.held) {
    _isDown = false;
    UpdateTerrainChunk();
    receiver->SetSelected(false);
  }
}

void TextureHeightController::HandleColor() {
  if (!_renderer) return;
  const float step = Time().DeltaTime() * FADE_SPEED;
  const double now = Time().RealTime();
  const float before = _currentColor.a;
  if (now - LastChange() > INACTIVE_TIME || State()) {
    if (std::fabs(before - _originalColor.a) < 0.001f) return;
    _currentColor.a = engine::math::StepTowards(before, _originalColor.a, step);
  } else {
    if (before == 0.0f) return;
    _currentColor.a = engine::math::StepTowards(before, 0.0f, step);
  }
  if (_currentColor.a != before) ApplyColor();
}

void TextureHeightController::ApplyColor() {
  engine::gfx::MeshRenderer* renderer = _renderer.Get();
  if (renderer == nullptr) return;
  // An override on this renderer changes its colour without writing to the shared material.
  _materialPropertyBlock.SetColor(KEY_Color, _currentColor);
  renderer->SetOverrides(_materialPropertyBlock);
}

}  // namespace Tessarin::Miniva
