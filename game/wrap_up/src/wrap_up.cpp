/*
 * Lowers a cover by pointer drags, then shuts it and moves the level on. Each frame tests the
 * cover's height first: outside the closing band Drag may change it, inside it dragging is blocked
 * for good and a countdown starts in the same frame. When the countdown runs out, the tutorial and
 * the stage machine are told, once.
 */
#include "game/wrap_up/wrap_up.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "game/level/stage_manager.h"
#include "game/shell/feedback.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"

namespace Tessarin::Miniva {

void WrapUp::OnCreate() {
  if (engine::gfx::Camera* camera = engine::gfx::FindMainCamera(GetRuntime()))
    _camera = camera->HandleAs<engine::gfx::Camera>();
  // Drag raises a negative value to 0, because std::clamp needs an upper limit that is not below
  // the lower one.
  _topY = CoverHeight();
}

float WrapUp::CoverHeight() const {
  const engine::SceneObject* cover = settings._cover.Get();
  return cover != nullptr ? cover->Transform().LocalPosition().y : 0.0f;
}

void WrapUp::SetCoverHeight(float y) {
  if (engine::SceneObject* cover = settings._cover.Get()) {
    engine::Vec3 p = cover->Transform().LocalPosition();
    p.y = y;
    cover->Transform().SetLocalPosition(p);
  }
}

void WrapUp::OnFrame() {
  if (!settings._cover) return;
  if (!_blocked) {
    // Sees the height left by the previous frame's drag, so closing begins one frame after the
    // cover enters the band.
    if (std::abs(CoverHeight()) < kCloseDistance) {
      _blocked = true;
      _startY = CoverHeight();
      _t = MOVE_TIME;
      _isDown = false;
    } else {
      Drag();
    }
  }
  if (_t > 0.0f) {
    _t -= Time().DeltaTime();
    // The ratio falls from 1 towards 0. A 0.02 second frame takes it to about -2000, and the clamp
    // keeps the factor within 0 to 1, so the cover cannot overshoot.
    SetCoverHeight(_startY * std::clamp(settings._moveCurve.Evaluate(_t / MOVE_TIME), 0.0f, 1.0f));
    if (_t <= 0.0f && !_finished) {
      _finished = true;
      Tutorials::ActionSequence::CompleteAction(Tutorials::ActionKeys::ClosedCover);
      if (StageManager* machine = GetRuntime().FindByType<StageManager>()) machine->NextStage();
    }
  }
}

void WrapUp::Drag() {
  const engine::Input* input = engine::Input::Find(GetRuntime());
  if (input == nullptr) return;
  const engine::Vec2 pointer = Mobile::ClickInput::GetClickPosition();
  if (input->PointerPressed()) {
    if (Mobile::ClickInput::IsOverUI(pointer)) return;
    // Looks the camera up again if none was found at creation or the handle has since gone empty.
    if (!_camera) {
      if (engine::gfx::Camera* camera = engine::gfx::FindMainCamera(GetRuntime()))
        _camera = camera->HandleAs<engine::gfx::Camera>();
    }
    const engine::gfx::Camera* camera = _camera.Get();
    if (camera == nullptr) return;
    const auto hit =
        engine::PhysicsWorld::Of(GetRuntime()).CastRay(camera->RayThroughScreenPoint(pointer), engine::kUnlimited, kDragMask);
    if (hit) {
      _startPos = pointer;
      _isDown = true;
    }
  } else if (_isDown && input->PointerHeld()) {
    const float screenHeight = static_cast<float>(std::max(GetRuntime().App().screenHeight, 1));
    // A step of 96 down a 960 high screen in a 0.02 second frame lowers the cover by 0.1 * 10 *
    // 0.02 = 0.02.
    const float lowered = (_startPos.y - pointer.y) / screenHeight * settings._sensitivity * Time().DeltaTime();
    // Never above where it started, never through the piece: the floor is the closed height,
    // which closes it (a fast drag would otherwise pass the closing band and sink the cover).
    SetCoverHeight(std::clamp(CoverHeight() - lowered, 0.0f, std::max(_topY, 0.0f)));
    // Moving the reference point each frame makes the next difference a single step, not the whole
    // drag.
    _startPos = pointer;
  } else if (_isDown) {
    _isDown = false;
  }
}

}  // namespace Tessarin::Miniva
