#pragma once
// General helpers of the liquid's GPU work: the device the passes draw with, colour and
// scale helpers, the stack of active render targets, temporary materials and scene objects.
// The device is the runtime's std::shared_ptr<engine::gfx::GraphicsDevice> service, which the
// program (or a test fixture) puts into rt.Services().
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Runtime;
class SceneObject;
}  // namespace engine

namespace VX::Common {

class VxHelper {
 public:
  /// The device the liquid's passes draw with in runtime (null: none, passes draw nothing).
  static engine::gfx::GraphicsDevice* Device(const engine::Runtime& runtime);
  /// Device() of the current runtime (engine::Runtime::Current()); null without one.
  static engine::gfx::GraphicsDevice* Device();
  /// Device(runtime); when there is none, one error line naming who asked (once per runtime).
  static engine::gfx::GraphicsDevice* RequireDevice(const engine::Runtime& runtime, std::string_view who);

  /// Gamma to linear (sRGB curve) for r, g, b; the engine renders in linear colour.
  static engine::Color ToLinear(const engine::Color& color);
  /// max(max(x, y), z), signs kept.
  static float UniformScale(const engine::Vec3& scale);

  /// Saves the active targets and activates target (or up to four targets with depthFrom's
  /// depth). Pair with EndActive within one operation; calls nest.
  static void BeginActive(engine::gfx::RenderTarget target);
  static void BeginActive(std::span<const engine::gfx::RenderTarget> colors, engine::gfx::RenderTarget depthFrom);
  static void EndActive();

  /// A new material for shader, named name (never saved: materials are not persisted).
  static std::shared_ptr<engine::gfx::Material> CreateTempMaterial(const std::string& name,
                                                                   std::shared_ptr<engine::gfx::Shader> shader);
  /// A new object in runtime's active scene under parent (local pose kept), given the pose.
  static engine::SceneObject& CreateSceneObject(engine::Runtime& runtime, const std::string& name, int layer,
                                                engine::NodeTransform* parent, const engine::Vec3& localPosition,
                                                const engine::Quat& localRotation, const engine::Vec3& localScale);

  /// 0 when b == 0, else a / b.
  static float Divide(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
  /// 1 when speed < 0, else 1 - e^(-speed x elapsed).
  static float DampenFactor(float speed, float elapsed);
  /// Remainder of a / b moved into [0, b) for positive b.
  static float Mod(float a, float b);
};

/// Temporary render targets of the device's pool.
class VxRenderTextureManager {
 public:
  /// A pooled target for descriptor (contents undefined); null when there is no device.
  static engine::gfx::RenderTarget GetTemporary(const engine::gfx::RenderTargetDesc& descriptor,
                                                const std::string& title);
  /// Returns target to the pool (a null handle does nothing); always returns a null handle.
  static engine::gfx::RenderTarget ReleaseTemporary(engine::gfx::RenderTarget target);
};

}  // namespace VX::Common
