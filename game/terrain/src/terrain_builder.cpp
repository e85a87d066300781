/*
 * Assembles the sculptable terrain in a scene and tells where its handles appear on screen.
 * BuildTerrain creates the optional level generator, the handle template, the terrain object and
 * the optional walls, and passes the choices on as component settings. The handles themselves come
 * later, when TerrainObject starts and has the template copied. The screen-point functions
 * therefore return nothing until that has happened and a main camera exists.
 */
#include "game/terrain/terrain_builder.h"

#include "engine/core/log.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/platform/resources.h"
#include "game/content/terrain_meshes.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_profiles.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"

namespace Tessarin::Miniva {

namespace gfx = engine::gfx;
using engine::Vec3;

namespace {

gfx::GraphicsDevice* DeviceOf(const engine::Runtime& runtime) {
  auto* render = runtime.FindSystem<gfx::RenderSystem>();
  return render != nullptr ? &render->Device() : nullptr;
}

// Profiles given in the description win; otherwise they are loaded from desc.resources, or failing
// that from the device's resource root. Resources without a device still give profiles, with tile
// counts but null materials. With neither source it throws.
std::vector<TerrainProfile> ProfilesFor(const TerrainBuildDesc& desc, gfx::GraphicsDevice* device) {
  if (!desc.profiles.empty()) return desc.profiles;
  std::vector<TerrainProfile> out;
  auto load = [&](const engine::Resources& resources) {
    for (const auto& asset : LoadTerrainProfiles(resources)) out.push_back(MakeTerrainProfile(asset.value, device));
  };
  if (desc.resources != nullptr)
    load(*desc.resources);
  else if (device != nullptr)
    load(engine::Resources(device->Desc().resourceRoot));
  else
    throw engine::ResourceError("BuildTerrain: no profiles given and neither resources nor a graphics device to load them");
  return out;
}

}  // namespace

// Builds the object that is later copied once per tile. The collider sits on the root and the
// renderer on a child, which is where TextureHeightController::Setup looks for them.
engine::SceneObject& BuildHandleTemplate(engine::Runtime& runtime, engine::Scene& scene, engine::NodeTransform* parent,
                                         const engine::Color& color) {
  engine::SceneObject& handle = runtime.CreateObjectIn(scene, "HandleTemplate", parent);
  // HandleMouse casts its ray against this layer only, so a handle on another layer could not be
  // picked up.
  handle.SetLayer(TextureHeightController::kHandleLayer);
  const Content::HandleMeshDesc shape;
  // Larger than the ball so that a finger finds it.
  handle.AddComponent<engine::SphereCollider>(shape.ballRadius * 1.6f, Vec3(0.0f, shape.ballHeight, 0.0f));
  engine::SceneObject& visual = runtime.CreateObjectIn(scene, "Visual", &handle.Transform());
  visual.SetLayer(TextureHeightController::kHandleLayer);
  std::shared_ptr<gfx::Material> material;
  if (gfx::GraphicsDevice* device = DeviceOf(runtime)) {
    // The handle fades through the alpha of KEY_Color, which shows only with blending.
    MaterialDesc desc{.shader = "Terrain/Handle", .transparent = true};
    auto made = CreateMaterial(*device, desc);
    if (made.Ok()) {
      material = made.Value();
      material->SetColor(TextureHeightController::KEY_Color, color);
    } else {
      engine::Log::Error("BuildHandleTemplate: " + made.Error());
    }
  }
  auto& renderer =
      visual.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(Content::BuildHandleMesh(shape)), material);
  renderer.settings.castShadows = false;
  renderer.settings.receiveShadows = false;
  // TerrainObject switches the template on just while it is being copied.
  handle.SetActive(false);
  return handle;
}

TerrainBuildResult BuildTerrain(engine::Runtime& runtime, engine::Scene& scene, const TerrainBuildDesc& desc) {
  TerrainBuildResult result;
  gfx::GraphicsDevice* device = DeviceOf(runtime);

  // TerrainObject::OnCreate searches the scene for a LevelGenerator, so one has to exist, with its
  // options filled, before the terrain starts.
  if (desc.generate) {
    result.generator = &runtime.CreateObjectIn(scene, "LevelGenerator");
    auto& generator = result.generator->AddComponent<LevelGenerator>();
    generator.settings._forceSelection = desc.forceSelection;
    generator.settings._options = ProfilesFor(desc, device);
  }

  engine::NodeTransform* handleParent = desc.handleParent;
  // Copies of the template are placed under its parent, so this node ends up holding the handles.
  if (handleParent == nullptr) {
    result.handleParent = &runtime.CreateObjectIn(scene, "SculptHandles");
    handleParent = &result.handleParent->Transform();
  } else {
    result.handleParent = &handleParent->Object();
  }
  result.handleTemplate = &BuildHandleTemplate(runtime, scene, handleParent, desc.handleColor);

  result.terrain = &runtime.CreateObjectIn(scene, "Terrain", desc.parent);
  result.terrain->SetLayer(kLandscapeLayer);
  // OnCreate reads the mesh, tile count and materials once, so they must be filled in before it
  // runs; changing those settings later has no effect.
  auto& terrain = result.terrain->AddComponent<TerrainObject>();
  terrain.settings._mesh = desc.mesh ? desc.mesh : std::make_shared<gfx::Mesh>(Content::BuildTraySurfaceMesh(desc.surface));
  terrain.settings._markerObject = result.handleTemplate->Handle();
  terrain.settings._generate = desc.generate;
  terrain.settings._tileAmount = desc.tileAmount;
  terrain.settings._terrainMaterial = desc.terrainMaterial;
  terrain.settings._blurMaterial = desc.blurMaterial;
  terrain.settings._completeAction = desc.completeAction;

  if (desc.walls) {
    result.walls = &runtime.CreateObjectIn(scene, "TrayWalls", &result.terrain->Transform());
    result.walls->SetLayer(kLandscapeLayer);
    std::shared_ptr<gfx::Material> wallMaterial;
    if (auto* render = runtime.FindSystem<gfx::RenderSystem>()) {
      wallMaterial = render->CreateLitMaterial(engine::Color::White());
      wallMaterial->SetFloat("_Smoothness", 0.05f);
    }
    Content::TrayWallsDesc walls = desc.wallsDesc;
    // The walls follow the real width of the surface, so the size in desc.wallsDesc is
    // overwritten.
    walls.size = desc.mesh ? desc.mesh->GetBounds().Size().x : desc.surface.size;
    result.walls->AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(Content::BuildTrayWallsMesh(walls)),
                                                   wallMaterial);
  }
  return result;
}

namespace {

const TextureHeightController* FindHandle(const engine::Runtime& runtime, int column, int row) {
  const auto* displacement = runtime.FindByType<WorldTextureDisplacement>();
  return displacement != nullptr ? displacement->ControllerAt(column, row) : nullptr;
}

}  // namespace

// Keeps the handle's world x and z and puts the given world height in place of its y, so a caller
// can ask where the handle would appear after a drag to that height.
std::optional<engine::Vec2> HandleScreenPointAtHeight(const engine::Runtime& runtime, int column, int row,
                                                      float height) {
  const TextureHeightController* handle = FindHandle(runtime, column, row);
  const gfx::Camera* camera = FindMainCamera(runtime);
  if (handle == nullptr || camera == nullptr) return std::nullopt;
  Vec3 p = handle->Transform().Position();
  p.y = height;
  const Vec3 s = camera->WorldToScreen(p);
  return engine::Vec2(s.x, s.y);
}

std::optional<engine::Vec2> HandleScreenPoint(const engine::Runtime& runtime, int column, int row) {
  const TextureHeightController* handle = FindHandle(runtime, column, row);
  if (handle == nullptr) return std::nullopt;
  // The ball's centre, where the collider is thickest.
  const Content::HandleMeshDesc shape;
  return HandleScreenPointAtHeight(runtime, column, row, handle->Transform().Position().y + shape.ballHeight);
}

}  // namespace Tessarin::Miniva
