#pragma once
// The renderer sandbox: a lit cube and sphere on a ground plane, a transparent sphere in
// front, one directional light with shadows and a camera looking down at about 40 degrees.

#include <string>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"

namespace engine::sandbox {

struct RendererSandbox {
  SceneObject* camera = nullptr;
  SceneObject* light = nullptr;
  SceneObject* ground = nullptr;
  SceneObject* cube = nullptr;
  SceneObject* sphere = nullptr;
  SceneObject* glass = nullptr;  ///< the transparent sphere
};

/// Builds the scene in the runtime's active scene; materials come from renderer.
RendererSandbox BuildRendererSandbox(Runtime& runtime, gfx::RenderSystem& renderer);

#ifndef __EMSCRIPTEN__
struct HeadlessSandboxDesc {
  int width = 540;
  int height = 960;
  int frames = 1;
  std::string resourceRoot;  ///< holds shaders/; empty: MINIVA_RESOURCES, else the source tree
};

/// Renders the sandbox in a surfaceless context and writes the last frame as PNG.
engine::Status RenderSandboxToPng(const std::string& path, const HeadlessSandboxDesc& desc = {});
#endif

}  // namespace engine::sandbox
