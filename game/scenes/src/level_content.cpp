#include "game/scenes/level_content.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_object.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/rivo_snapshot.h"
#include "game/fluid_view/rivo_surface.h"
#include "game/presentation/finished_piece.h"
#include "game/level/stage_manager.h"
#include "game/presentation/match_rotation.h"
#include "game/presentation/rotator.h"
#include "game/save/piece_save.h"
#include "game/scenes/level_save.h"
#include "game/scenes/level_stage_tools.h"
#include "game/scenes/tutorial_content.h"
#include "game/shell/shell_services.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_profiles.h"
#include "game/terrain/texture_height_controller.h"
#include "game/tutorial/action_sequence.h"
#include "game/tutorial/anchor_names.h"
#include "game/tutorial/highlight.h"
#include "game/water/liquid_dressing.h"
#include "game/water/miniva_epoxy_pourer.h"

namespace Tessarin::Miniva::Scenes {

namespace {

namespace gfx = engine::gfx;
using engine::Color;
using engine::Vec3;

/// The tutorial's highlights of world objects, through the level's main camera of the moment.
class MainCameraProjection final : public Tutorials::ScreenProjection {
 public:
  explicit MainCameraProjection(const engine::Runtime& runtime) : runtime_(runtime) {}
  std::optional<engine::Vec2> WorldToScreen(const Vec3& p) const override {
    const gfx::Camera* camera = FindMainCamera(runtime_);
    if (camera == nullptr) return std::nullopt;
    const Vec3 s = camera->WorldToScreen(p);
    if (s.z <= 0.0f) return std::nullopt;
    return engine::Vec2(s.x, s.y);
  }

 private:
  const engine::Runtime& runtime_;
};

gfx::GraphicsDevice* DeviceOf(const engine::Runtime& runtime) {
  auto* render = runtime.FindSystem<gfx::RenderSystem>();
  return render != nullptr ? &render->Device() : nullptr;
}

/// A quad facing the camera at `distance`, wide enough for any portrait or square screen,
/// whose vertex colours run from `bottom` to `top` (linear).
gfx::Mesh SkyMesh(float distance, float fieldOfView, const Color& top, const Color& bottom) {
  const float halfHeight = distance * std::tan(0.5f * fieldOfView * engine::math::kDeg2Rad) * 1.1f;
  const float halfWidth = halfHeight * 2.0f;
  // Three bands so that the pale horizon colour holds through the lower half of the view.
  const float ys[] = {-halfHeight, -0.1f * halfHeight, halfHeight};
  const Color colors[] = {bottom, Color::Lerp(bottom, top, 0.35f), top};
  std::vector<Vec3> vertices;
  std::vector<Color> vertexColors;
  for (int row = 0; row < 3; ++row)
    for (float x : {-halfWidth, halfWidth}) {
      vertices.emplace_back(x, ys[row], distance);
      vertexColors.push_back(colors[row]);
    }
  std::vector<std::uint32_t> indices;
  for (std::uint32_t row = 0; row < 2; ++row) {
    const std::uint32_t a = row * 2, b = a + 1, c = a + 2, d = a + 3;
    for (std::uint32_t k : {a, c, b, b, c, d}) indices.push_back(k);
  }
  gfx::Mesh mesh;
  mesh.SetVertices(vertices);
  mesh.SetColors(vertexColors);
  mesh.SetTriangleIndices(indices);
  mesh.ComputeBounds();
  return mesh;
}

/// A round plinth whose top face lies at y = 0: a flat top, a small bevel and a straight side.
gfx::Mesh PlinthMesh(float radius, float thickness, int segments = 64) {
  const float bevel = std::min(0.12f, 0.3f * thickness);
  // Rings from the centre outwards and down: radius, height, and the normal's outward and
  // upward parts.
  struct Ring {
    float r, y, out, up;
  };
  const Ring rings[] = {{0.0f, 0.0f, 0.0f, 1.0f},
                        {radius - bevel, 0.0f, 0.0f, 1.0f},
                        {radius - bevel, 0.0f, 0.7071f, 0.7071f},
                        {radius, -bevel, 0.7071f, 0.7071f},
                        {radius, -bevel, 1.0f, 0.0f},
                        {radius, -thickness, 1.0f, 0.0f}};
  std::vector<Vec3> vertices, normals;
  for (const Ring& ring : rings)
    for (int i = 0; i <= segments; ++i) {
      const float a = 2.0f * engine::math::kPi * static_cast<float>(i) / static_cast<float>(segments);
      const float c = std::cos(a), s = std::sin(a);
      vertices.emplace_back(c * ring.r, ring.y, s * ring.r);
      normals.emplace_back(c * ring.out, ring.up, s * ring.out);
    }
  std::vector<std::uint32_t> indices;
  const auto stride = static_cast<std::uint32_t>(segments + 1);
  // Rings 1-2 and 3-4 share positions (the creases); faces join 0-1, 2-3 and 4-5.
  for (std::uint32_t band : {0u, 2u, 4u}) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
      const std::uint32_t a = band * stride + i, b = a + 1, c = a + stride, d = c + 1;
      for (std::uint32_t k : {a, b, c, b, d, c}) indices.push_back(k);
    }
  }
  gfx::Mesh mesh;
  mesh.SetVertices(vertices);
  mesh.SetNormals(normals);
  mesh.SetTriangleIndices(indices);
  mesh.ComputeBounds();
  return mesh;
}

gfx::Camera& BuildCamera(engine::Runtime& rt, engine::Scene& scene, const LevelContentDesc& desc,
                         LevelContentParts& out) {
  engine::SceneObject& object = rt.CreateObjectIn(scene, "Main Camera");
  object.SetTag(kMainCameraTag);
  const float pitch = desc.cameraPitch * engine::math::kDeg2Rad;
  // Seen from -z, so that the tray's rows run away from the viewer.
  const Vec3 offset(0.0f, std::sin(pitch) * desc.cameraDistance, -std::cos(pitch) * desc.cameraDistance);
  object.Transform().SetPosition(desc.cameraTarget + offset);
  object.Transform().SetRotation(engine::math::FacingRotation(-offset));
  auto& camera = object.AddComponent<gfx::Camera>();
  camera.settings.fieldOfView = desc.cameraFieldOfView;
  camera.settings.nearClip = 1.0f;
  camera.settings.farClip = desc.cameraDistance * 3.0f;
  camera.settings.backgroundColor = desc.skyBottom.ToLinear();
  out.camera = camera.HandleAs<gfx::Camera>();

  // The sky is drawn by the camera before the opaque objects rather than by a renderer, so
  // that it takes no part in culling or in fitting the shadow map.
  if (gfx::GraphicsDevice* device = DeviceOf(rt)) {
    auto material =
        CreateMaterial(*device, MaterialDesc{.shader = "engine/Unlit", .colors = {{"_Color", Color::White()}}});
    if (material.Ok()) {
      std::shared_ptr<gfx::Material> sky = material.Value();
      sky->SetDepthWrite(false);
      auto mesh = std::make_shared<gfx::Mesh>(
          SkyMesh(camera.settings.farClip * 0.9f, camera.settings.fieldOfView, desc.skyTop.ToLinear(), desc.skyBottom.ToLinear()));
      auto list = std::make_shared<gfx::CommandList>("Sky");
      list->Add([mesh, sky](gfx::CommandContext& c) {
        c.device.DrawMeshImmediate(*mesh, c.camera.Transform().LocalToWorldMatrix(), *sky);
      });
      camera.AddCommandList(gfx::CameraEvent::BeforeOpaque, list);
    } else {
      engine::Log::Error("BuildLevelContent: sky material: " + material.Error());
    }
  }
  return camera;
}

void BuildSun(engine::Runtime& rt, engine::Scene& scene, const LevelContentDesc& desc, LevelContentParts& out) {
  engine::SceneObject& object = rt.CreateObjectIn(scene, "Sun");
  object.Transform().SetRotation(engine::math::EulerToQuat(desc.sunAngles));
  auto& sun = object.AddComponent<gfx::DirectionalLight>();
  sun.settings.color = desc.sunColor;
  sun.settings.intensity = desc.sunIntensity;
  sun.settings.shadows = true;
  sun.settings.shadowStrength = desc.shadowStrength;
  out.sun = sun.HandleAs<gfx::DirectionalLight>();
}

void BuildPlinth(engine::Runtime& rt, engine::Scene& scene, engine::NodeTransform& stand, float trayBottom,
                 const LevelContentDesc& desc, LevelContentParts& out) {
  engine::SceneObject& plinth = rt.CreateObjectIn(scene, "StandVisual", &stand);
  plinth.SetLayer(kStandLayer);
  plinth.Transform().SetLocalPosition(Vec3(0.0f, trayBottom - 0.02f, 0.0f));
  const auto mesh = std::make_shared<gfx::Mesh>(PlinthMesh(desc.standRadius, desc.standThickness));
  // The plinth reaches past the tray on every side, so a press anywhere on the piece meets it
  // (also in Building, while the terrain's own collider is off) and is not taken for a turn.
  plinth.AddComponent<engine::MeshCollider>().SetMesh(engine::ColliderMesh{mesh->Vertices(), mesh->Indices(), {}});
  out.standVisual = plinth.Handle();
  auto* render = rt.FindSystem<gfx::RenderSystem>();
  if (render == nullptr) return;
  auto material = render->CreateLitMaterial(desc.standColor.ToLinear());
  if (material) material->SetFloat("_Smoothness", 0.25f);
  plinth.AddComponent<gfx::MeshRenderer>(mesh, material);
}

/// The profiles the terrain of a resumed piece is built from: the saved profile alone, with
/// the saved tile count only. Empty (and the resume given up, one error line) when the save
/// names a profile or tile count this game does not have.
std::vector<TerrainProfile> ResumedProfiles(engine::Runtime& rt, PieceSave& save) {
  const SavedPiece* piece = save.PendingPiece();
  if (piece == nullptr) return {};
  const std::string where = save.File() ? save.File()->string() + ": Parts.Terrain: " : std::string("Parts.Terrain: ");
  auto layout = ReadSavedTerrainLayout(piece->parts);
  if (!layout) {
    save.GiveUpResume(where + layout.Error());
    return {};
  }
  const engine::Resources* resources = Mobile::ShellServices::Resources(rt);
  if (resources == nullptr) {
    save.GiveUpResume(where + "no resources to load the terrain profiles from");
    return {};
  }
  for (const auto& asset : LoadTerrainProfiles(*resources)) {
    if (asset.value.id != layout.Value().profile) continue;
    const auto& tiles = asset.value.tiles;
    if (std::find(tiles.begin(), tiles.end(), layout.Value().tiles) == tiles.end()) break;
    TerrainProfile profile = MakeTerrainProfile(asset.value, DeviceOf(rt));
    profile.Tiles = {layout.Value().tiles};
    return {profile};
  }
  save.GiveUpResume(where + "no terrain profile \"" + layout.Value().profile + "\" with " +
                    std::to_string(layout.Value().tiles) + " tiles");
  return {};
}

void BuildTray(engine::Runtime& rt, engine::Scene& scene, const LevelSceneParts& parts, const LevelContentDesc& desc,
               LevelContentParts& out) {
  // The handles stand on their tiles whichever way the stand has turned, so they live under it;
  // as a member of the Building group they still exist only in that stage.
  engine::SceneObject& handles = rt.CreateObjectIn(scene, "SculptHandles", &parts.stand->Transform());
  out.sculptHandles = handles.Handle();
  if (StageManager* machine = parts.stageManager.Get()) machine->settings._building.push_back(handles.Handle());

  TerrainBuildDesc terrain;
  terrain.parent = &parts.stand->Transform();
  terrain.handleParent = &handles.Transform();
  terrain.surface = desc.tray;
  terrain.generate = true;
  terrain.forceSelection = desc.forceProfile;
  terrain.resources = Mobile::ShellServices::Resources(rt);
  // A resumed piece is built on the ground it was made on.
  if (PieceSave& save = PieceSave::Of(rt); save.ResumePending()) {
    terrain.profiles = ResumedProfiles(rt, save);
    if (!terrain.profiles.empty()) terrain.forceSelection = 0;
  }
  terrain.completeAction = [](const std::string& key) { Tutorials::ActionSequence::CompleteAction(key); };
  const TerrainBuildResult built = BuildTerrain(rt, scene, terrain);
  // What the tutorial points at: the whole tray, and the ball of every handle.
  const float half = 0.5f * desc.tray.size;
  AddTutorialAnchor(*built.terrain, Tutorials::AnchorNames::Tray, engine::Bounds{Vec3(0.0f), Vec3(half, 0.3f, half)});
  if (built.handleTemplate != nullptr) {
    const Content::HandleMeshDesc ball;
    AddTutorialAnchor(*built.handleTemplate, Tutorials::AnchorNames::SculptHandle,
                      engine::Bounds{Vec3(0.0f, ball.ballHeight, 0.0f), Vec3(ball.ballRadius)});
  }
  if (TerrainObject* tray = built.terrain->GetComponent<TerrainObject>()) out.terrain = tray->HandleAs<TerrainObject>();
  if (built.generator != nullptr)
    if (LevelGenerator* generator = built.generator->GetComponent<LevelGenerator>())
      out.generator = generator->HandleAs<LevelGenerator>();

  // The whole tray is the ground under the liquid: marking it dirty recaptures every chunk.
  auto& ground = built.terrain->AddComponent<RIVO::RivoObject>();
  ground.SetRadius(0.5f * desc.tray.size);
  out.groundObject = ground.HandleAs<RIVO::RivoObject>();
}

void BuildLiquid(engine::Runtime& rt, engine::Scene& scene, const LevelSceneParts& parts, const LevelContentDesc& desc,
                 LevelContentParts& out) {
  // The level's one driver: simulations and samples find it by type when they are enabled,
  // before its own enable, and make no other.
  engine::SceneObject& managerObject = rt.CreateObjectIn(scene, "RivoManager");
  out.manager = managerObject.AddComponent<RIVO::RivoManager>().HandleAs<RIVO::RivoManager>();

  // The grid spans the tray inside its pinned border ring, which never moves and stands at
  // the rim's height: the grid's walls are the tray's walls.
  const float cell = desc.tray.size / static_cast<float>(desc.tray.cells);
  const float inner = desc.tray.size - 2.0f * cell * static_cast<float>(desc.tray.pinnedRings);
  const int columns = std::max(desc.liquidColumns, 2);
  RIVO::RivoSimulation& sim =
      RIVO::RivoSimulation::Create(rt, 0, &parts.stand->Transform(), Vec3(-0.5f * inner, 0.0f, -0.5f * inner),
                                   engine::Quat(1, 0, 0, 0), Vec3(1.0f));
  sim.SetSize(Vec3(inner, 0.0f, inner));
  sim.SetSeparation(inner / static_cast<float>(columns - 1));
  sim.SetHeightLayers(engine::layers::Bit(kLandscapeLayer));
  sim.SetHeightMin(desc.liquidHeightMin);
  sim.SetHeightMax(desc.liquidHeightMax);
  // Still until the Water stage starts it.
  sim.SetSimulating(false);
  // The soil stays wet where the liquid ran, drying slowly.
  sim.SetWetness(true);
  sim.SetDryRate(0.004f);
  out.simulation = sim.HandleAs<RIVO::RivoSimulation>();

  RIVO::RivoSurface& surface = RIVO::RivoSurface::Create(rt, kWaterLayer, &sim.Transform());
  surface.SetSimulation(&sim);
  out.surface = surface.HandleAs<RIVO::RivoSurface>();

  // The liquid's part of the saved piece goes through its snapshot.
  auto& snapshot = sim.Object().AddComponent<RIVO::RivoSnapshot>();
  snapshot.SetSimulation(&sim);
  out.snapshot = snapshot.HandleAs<RIVO::RivoSnapshot>();
  // Wet ground, the liquid's section on the tray's sides (a pinned ring outside the grid, and
  // a hair more), and the splash stamp.
  LiquidDressingDesc dressing;
  dressing.simulation = &sim;
  if (TerrainObject* tray = out.terrain.Get()) dressing.wetGround = &tray->Object();
  dressing.sideOffset = cell * static_cast<float>(desc.tray.pinnedRings) + 0.01f;
  (void)BuildLiquidDressing(rt, scene, dressing);
}

}  // namespace

LevelContentParts BuildLevelContent(engine::Runtime& rt, engine::Scene& scene, const LevelSceneParts& parts,
                                    const LevelContentDesc& desc) {
  LevelContentParts out;
  engine::SceneObject& stand = *parts.stand.Get();
  auto& rotator = stand.AddComponent<Rotator>();
  out.rotator = rotator.HandleAs<Rotator>();
  BuildCamera(rt, scene, desc, out);
  BuildSun(rt, scene, desc, out);
  const float trayBottom = -TerrainBuildDesc{}.wallsDesc.depth;
  BuildPlinth(rt, scene, stand.Transform(), trayBottom, desc, out);
  BuildTray(rt, scene, parts, desc, out);
  BuildLiquid(rt, scene, parts, desc, out);
  // The ground and the liquid are the piece's first parts; BuildLevelScene connected the save.
  PieceSave& save = PieceSave::Of(rt);
  save.Register(std::make_shared<TerrainSavePart>(out.terrain, out.generator));
  save.Register(std::make_shared<LiquidSavePart>(out.snapshot));

  // The tray again, highlighted for pouring while the Water group shows.
  AddTutorialAnchor(*parts.water, Tutorials::AnchorNames::PourArea,
                    engine::Bounds{Vec3(0.0f), Vec3(0.5f * desc.tray.size, 0.3f, 0.5f * desc.tray.size)});
  rt.Services().Set<Tutorials::ScreenProjection>(std::make_shared<MainCameraProjection>(rt));

  WaterStageDesc water = desc.water;
  water.parent = &parts.water->Transform();
  water.simulation = out.simulation.Get();
  water.limitSpace = &stand.Transform();
  out.water = BuildWaterStage(rt, scene, water);
  // A drag turn carries the pourer along, so it keeps pouring over the same ground.
  if (MinivaEpoxyPourer* pourer = out.water.pourer.Get()) rotator.settings._keepObjectRelative.push_back(pourer->Object().Handle());

  if (parts.items) {
    ItemsStageDesc items = desc.items;
    // The placement cursor's frame keeps the stand's heading, so its limits lie on the tray
    // whichever way the tray was turned (the Items stage holds it at 315 degrees).
    engine::SceneObject& frame = rt.CreateObjectIn(scene, "ItemsFrame", &parts.items->Transform());
    frame.AddComponent<MatchRotation>().settings._rotator = out.rotator;
    items.parent = &frame.Transform();
    items.itemsParent = &parts.stand->Transform();
    items.simulation = out.simulation.Get();
    out.items = BuildItemsStage(rt, scene, items);
  }

  // The picture kept of the finished piece, taken with the main camera's view.
  engine::SceneObject& picture = rt.CreateObjectIn(scene, "PiecePicture");
  auto& keeper = picture.AddComponent<FinishedPiecePicture>();
  keeper.settings._camera = out.camera;
  // The piece alone: without the closed cover over it and the reveal's props.
  keeper.settings._cullingMask = ~engine::layers::Bit(kWrapUpLayer);
  out.piecePicture = keeper.HandleAs<FinishedPiecePicture>();

  WrapUpContentDesc wrapUp = desc.wrapUp;
  wrapUp.restHeight = trayBottom - 0.02f;  // the plinth's top
  wrapUp.cameraTarget = desc.cameraTarget;
  if (gfx::Camera* camera = out.camera.Get()) out.wrapUp = BuildWrapUpContent(rt, scene, parts, *camera, wrapUp);
  return out;
}

std::function<void(engine::Runtime&, engine::Scene&, const LevelSceneParts&)> LevelContentBuilder(
    LevelContentDesc desc) {
  return [desc](engine::Runtime& rt, engine::Scene& scene, const LevelSceneParts& parts) {
    (void)BuildLevelContent(rt, scene, parts, desc);
  };
}

MinivaBuildOptions WithLevelContent(MinivaBuildOptions options, LevelContentDesc desc) {
  options.makeStageTools = [](engine::Runtime&, engine::Scene& scene) -> std::shared_ptr<StageTools> {
    return std::make_shared<LevelStageTools>(scene);
  };
  options.buildLevelContent = LevelContentBuilder(std::move(desc));
  return options;
}

}  // namespace Tessarin::Miniva::Scenes
