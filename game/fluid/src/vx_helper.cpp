/*
 * Gives the fluid code short ways to reach the graphics device, the temporary render targets,
 * scene objects and a few numeric helpers. The calls without a runtime argument look the device up
 * through the current runtime each time and keep no state here. BeginActive and EndActive work as
 * a pair on the device's stack, and a target from GetTemporary should go back through
 * ReleaseTemporary. Without a device these calls do nothing or return an empty handle, so callers
 * test the handle.
 */
#include "game/fluid/vx_helper.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace VX::Common {

engine::gfx::GraphicsDevice* VxHelper::Device(const engine::Runtime& runtime) {
  return runtime.Services().Find<engine::gfx::GraphicsDevice>();
}

// Null means that there is either no current runtime or no device in it.
engine::gfx::GraphicsDevice* VxHelper::Device() {
  const engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? Device(*runtime) : nullptr;
}

engine::gfx::GraphicsDevice* VxHelper::RequireDevice(const engine::Runtime& runtime, std::string_view who) {
  return runtime.Services().Require<engine::gfx::GraphicsDevice>(who);
}

engine::Color VxHelper::ToLinear(const engine::Color& color) { return color.ToLinear(); }

// Takes the largest component, so a scale of (1, 3, 2) gives 3. The comparison is signed: (-5, 1,
// 1) gives 1.
float VxHelper::UniformScale(const engine::Vec3& scale) { return std::max(std::max(scale.x, scale.y), scale.z); }

// Needs a matching EndActive on all paths, including those that return an error, or the target
// stays active for later drawing.
void VxHelper::BeginActive(engine::gfx::RenderTarget target) {
  if (engine::gfx::GraphicsDevice* device = Device()) device->PushActive(target);
}

void VxHelper::BeginActive(std::span<const engine::gfx::RenderTarget> colors, engine::gfx::RenderTarget depthFrom) {
  if (engine::gfx::GraphicsDevice* device = Device()) device->PushActive(colors, depthFrom);
}

void VxHelper::EndActive() {
  if (engine::gfx::GraphicsDevice* device = Device()) device->PopActive();
}

std::shared_ptr<engine::gfx::Material> VxHelper::CreateTempMaterial(const std::string& name,
                                                                    std::shared_ptr<engine::gfx::Shader> shader) {
  return std::make_shared<engine::gfx::Material>(std::move(shader), name);
}

engine::SceneObject& VxHelper::CreateSceneObject(engine::Runtime& runtime, const std::string& name, int layer,
                                                 engine::NodeTransform* parent, const engine::Vec3& localPosition,
                                                 const engine::Quat& localRotation, const engine::Vec3& localScale) {
  engine::SceneObject& object = runtime.CreateObject(name);
  object.SetLayer(layer);
  if (parent != nullptr) object.Transform().SetParent(parent, false);
  // The pose is set after attaching, so the given values are relative to the new parent and stand
  // whatever attaching did to the transform.
  object.Transform().SetLocalPose(localPosition, localRotation, localScale);
  return object;
}

// Share of the remaining distance to cover in a step. Speed 2 over 0.5 gives 1 - exp(-1), about
// 0.63, and speed 0 gives 0. Two half steps leave the same remainder as one full step, so the
// result does not depend on the frame rate. A negative speed means arriving at once.
float VxHelper::DampenFactor(float speed, float elapsed) {
  if (speed < 0.0f) return 1.0f;
  return 1.0f - std::exp(-speed * elapsed);
}

float VxHelper::Mod(float a, float b) {
  const float r = std::fmod(a, b);
  // fmod keeps the sign of a, so a negative remainder is moved up by b: Mod(-1, 3) gives 2. This
  // holds for positive b.
  return r < 0.0f ? r + b : r;
}

engine::gfx::RenderTarget VxRenderTextureManager::GetTemporary(const engine::gfx::RenderTargetDesc& descriptor,
                                                               const std::string& title) {
  engine::gfx::GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr) return {};
  // The pool matches every field of the descriptor, the mipmap flag included, so a target
  // handed out never has to be rebuilt for a different mipmap setting.
  return device->Pool().Get(descriptor, title);
}

// Returns an empty handle in all cases, so a caller can assign the result to its own variable and
// not keep a released target. An empty input is accepted.
engine::gfx::RenderTarget VxRenderTextureManager::ReleaseTemporary(engine::gfx::RenderTarget target) {
  engine::gfx::GraphicsDevice* device = VxHelper::Device();
  if (target && device != nullptr) device->Pool().Release(target);
  return {};
}

}  // namespace VX::Common
