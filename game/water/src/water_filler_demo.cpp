#include "game/water/water_filler_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "game/water/basin_picture.h"
#include "game/water/water_deform.h"

namespace Tessarin::Miniva {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

namespace {

// (divisions + 1)^2 vertices over a square of `size` in XZ centred on the origin, facing +y, with
// UV 0..1 along x and z (v grows toward -z, so that the picture's bottom row lies nearest the
// camera's side of the tray).
gfx::Mesh GridMesh(float size, int divisions) {
  const int n = divisions + 1;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  positions.reserve(static_cast<std::size_t>(n * n));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(divisions);
      const float v = static_cast<float>(j) / static_cast<float>(divisions);
      positions.emplace_back((u - 0.5f) * size, 0.0f, (0.5f - v) * size);
      normals.emplace_back(0.0f, 1.0f, 0.0f);
      uvs.emplace_back(u, v);
    }
  }
  std::vector<std::uint32_t> triangles;
  triangles.reserve(static_cast<std::size_t>(divisions * divisions * 6));
  for (int j = 0; j < divisions; ++j) {
    for (int i = 0; i < divisions; ++i) {
      const auto a = static_cast<std::uint32_t>(j * n + i);
      const auto b = a + 1;
      const auto c = a + static_cast<std::uint32_t>(n);
      const auto d = c + 1;
      // Counter-clockwise seen from above (+y).
      triangles.insert(triangles.end(), {a, b, d, a, d, c});
    }
  }
  gfx::Mesh mesh;
  mesh.SetVertices(positions);
  mesh.SetNormals(normals);
  mesh.SetUVs(0, std::span<const Vec2>(uvs));
  if (positions.size() > 65535) mesh.SetIndexFormat(gfx::IndexFormat::UInt32);
  mesh.SetTriangleIndices(triangles);
  return mesh;
}

// Ground below this brightness lies in a basin (the plain is at kBasinPicturePlain).
constexpr float kBasinBelow = kBasinPicturePlain - 0.1f;

Color GroundColour(float height) {
  // Linear pastel colours: sand in the basins, grass on the plain, pale rock on the rims.
  const Color sand = Color(0.93f, 0.84f, 0.64f).ToLinear();
  const Color grass = Color(0.62f, 0.80f, 0.52f).ToLinear();
  const Color rock = Color(0.86f, 0.84f, 0.78f).ToLinear();
  if (height < 0.6f) return Color::Lerp(sand, grass, std::clamp((height - 0.3f) / 0.3f, 0.0f, 1.0f));
  return Color::Lerp(grass, rock, std::clamp((height - 0.62f) / 0.1f, 0.0f, 1.0f));
}

// The floor of the deepest basin that the camera at eye sees: the lowest pixels of the picture
// in turn, until one whose line of sight lands on ground inside a basin (below the plain), so
// that the near rim of a deep basin does not take the tap.
struct BasinFloor {
  Vec3 point{0.0f};
  float ground = 0.0f;  // brightness of the picture there
};

BasinFloor FindBasinFloor(engine::Runtime& runtime, const gfx::CpuTexture& picture, const WaterFillerDemoDesc& desc,
                          const Vec3& eye) {
  const int n = picture.Width();
  const std::vector<Color> pixels = picture.GetPixels();
  std::vector<int> order(pixels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Brightness(pixels[static_cast<std::size_t>(a)]) < Brightness(pixels[static_cast<std::size_t>(b)]); });
  auto worldOf = [&](int index) {
    const float u = (static_cast<float>(index % n) + 0.5f) / static_cast<float>(n);
    const float v = (static_cast<float>(index / n) + 0.5f) / static_cast<float>(n);
    const float ground = Brightness(pixels[static_cast<std::size_t>(index)]);
    return Vec3((u - 0.5f) * desc.groundSize, desc.minHeight + ground * (desc.maxHeight - desc.minHeight),
                (0.5f - v) * desc.groundSize);
  };
  engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(runtime);
  const std::size_t tries = std::min<std::size_t>(order.size(), 256);
  for (std::size_t k = 0; k < tries; ++k) {
    const Vec3 target = worldOf(order[k]);
    const auto hit = physics.CastRay(engine::Ray{eye, glm::normalize(target - eye)});
    if (!hit) continue;
    const int x = std::clamp(static_cast<int>(hit->textureCoord.x * static_cast<float>(n)), 0, n - 1);
    const int y = std::clamp(static_cast<int>(hit->textureCoord.y * static_cast<float>(n)), 0, n - 1);
    const float ground = Brightness(pixels[static_cast<std::size_t>(y * n + x)]);
    if (ground < kBasinBelow) return {hit->point, ground};
  }
  return {worldOf(order.front()), Brightness(pixels[static_cast<std::size_t>(order.front())])};
}

}  // namespace

WaterFillerDemo BuildWaterFillerDemo(engine::Runtime& runtime, gfx::RenderSystem& renderer,
                                     const WaterFillerDemoDesc& desc) {
  engine::PhysicsWorld::Of(runtime);
  engine::Input::Install(runtime);
  WaterFillerDemo demo;

  const int size = desc.pictureSize;
  auto picture = std::make_shared<gfx::CpuTexture>(size, size, gfx::TextureFormat::RGBA8);
  picture->SetPixels(MakeBasinHeightPicture(size, size, desc.basinCount, desc.seed));
  auto sample = [&picture](Vec2 uv) { return picture->GetPixelBilinear(uv.x, uv.y); };

  // The ground: the picture's heights, coloured by height, with a collider whose UVs map a hit
  // back to the picture's pixel.
  {
    gfx::Mesh mesh = GridMesh(desc.groundSize, desc.meshDivisions);
    std::vector<Vec3> vertices = mesh.Vertices();
    const std::vector<Vec2> uvs = mesh.UV2(0);
    DeformVertices(std::span<Vec3>(vertices), std::span<const Vec2>(uvs), sample, desc.minHeight, desc.maxHeight);
    std::vector<Color> colours;
    colours.reserve(uvs.size());
    for (const Vec2& uv : uvs) colours.push_back(GroundColour(Brightness(sample(uv))));
    mesh.SetName("WaterFillerGround");
    mesh.SetVertices(vertices);
    mesh.SetColors(colours);
    mesh.ComputeNormals();
    mesh.ComputeBounds();

    engine::SceneObject& ground = runtime.CreateObject("Ground");
    ground.SetActive(false);
    auto material = renderer.CreateLitMaterial(Color::White());
    material->SetFloat("_Smoothness", 0.1f);
    ground.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(mesh), material);
    ground.AddComponent<engine::MeshCollider>().SetMesh(
        engine::ColliderMesh{.positions = vertices, .indices = mesh.Indices(0), .uv0 = uvs});
    ground.SetActive(true);
    demo.ground = ground.Handle();
  }

  // The water: a flat grid the deformer lifts to the level image; its second UV set carries the
  // ground brightness under each vertex, from which the shader finds the depth.
  {
    gfx::Mesh mesh = GridMesh(desc.groundSize, desc.meshDivisions);
    std::vector<Vec2> groundUnder;
    for (const Vec2& uv : mesh.UV2(0)) groundUnder.emplace_back(Brightness(sample(uv)), 0.0f);
    mesh.SetName("WaterFillerSurface");
    mesh.SetUVs(1, std::span<const Vec2>(groundUnder));

    auto shader = renderer.Device().LoadShader("Water/WaterFiller");
    std::shared_ptr<gfx::Material> material;
    if (shader) {
      material = std::make_shared<gfx::Material>(shader.Value(), "WaterFiller");
      material->SetColor("_ShallowColor", Color(0.45f, 0.80f, 0.95f, 0.45f).ToLinear());
      material->SetColor("_DeepColor", Color(0.10f, 0.38f, 0.78f, 0.85f).ToLinear());
      material->SetFloat("_DepthScale", 0.25f);
      material->SetFloat("_Smoothness", 0.8f);
    } else {
      engine::Log::Error("BuildWaterFillerDemo: " + shader.Error());
    }

    engine::SceneObject& water = runtime.CreateObject("Water");
    water.SetActive(false);
    if (material) {
      auto& meshRenderer = water.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(mesh), material);
      meshRenderer.settings.castShadows = false;
    }
    WaterFiller& filler = water.AddComponent<WaterFiller>();
    filler.settings.heightMap = picture;
    filler.settings.waterMaterial = material;
    filler.settings.fillRatePerFrame = desc.fillRatePerFrame;
    WaterDeformer& deformer = water.AddComponent<WaterDeformer>();
    deformer.settings.waterFiller = filler.HandleAs<WaterFiller>();
    deformer.settings.minHeight = desc.minHeight;
    deformer.settings.maxHeight = desc.maxHeight;
    deformer.settings.updateRealTime = true;
    water.SetActive(true);
    demo.water = water.Handle();
    demo.filler = filler.HandleAs<WaterFiller>();
    demo.deformer = deformer.HandleAs<WaterDeformer>();
  }

  engine::SceneObject& light = runtime.CreateObject("Light");
  light.Transform().SetLocalRotation(engine::math::EulerToQuat(Vec3(50.0f, -30.0f, 0.0f)));
  light.AddComponent<gfx::DirectionalLight>();
  demo.light = light.Handle();

  // About 40 degrees above the tray, far enough for its near corners to fit a portrait (9:16) screen.
  engine::SceneObject& cameraObject = runtime.CreateObject("Camera");
  cameraObject.SetTag(kWaterFillerCameraTag);
  constexpr float kPitch = 40.0f * 3.14159265f / 180.0f;
  const float distance = 2.6f * desc.groundSize;
  const Vec3 target(0.0f, 0.5f * (desc.minHeight + desc.maxHeight), 0.0f);
  const Vec3 eye = target + distance * Vec3(0.0f, std::sin(kPitch), std::cos(kPitch));
  cameraObject.Transform().SetLocalPosition(eye);
  cameraObject.Transform().SetLocalRotation(engine::math::FacingRotation(target - eye));
  gfx::Camera& camera = cameraObject.AddComponent<gfx::Camera>();
  camera.settings.fieldOfView = 45.0f;
  camera.settings.nearClip = 0.5f;
  camera.settings.farClip = 100.0f;
  camera.settings.backgroundColor = Color(0.80f, 0.88f, 0.96f).ToLinear();
  demo.camera = cameraObject.Handle();
  const BasinFloor floor = FindBasinFloor(runtime, *picture, desc, eye);
  demo.basinFloor = floor.point;
  // Water that reached the plain's height would run out over the whole plain.
  const WaterFiller* filler = demo.filler.Get();
  const float addVelocity = filler != nullptr ? filler->settings.addVelocity : WaterFloodSettings{}.addVelocity;
  demo.basinTaps = std::max(1, static_cast<int>((kBasinPicturePlain - 0.02f - floor.ground) / addVelocity));
  return demo;
}

std::optional<Vec2> BasinTapPoint(const WaterFillerDemo& demo, engine::IVec2 screenSize) {
  const engine::SceneObject* object = demo.camera.Get();
  gfx::Camera* camera = object != nullptr ? object->GetComponent<gfx::Camera>() : nullptr;
  if (camera == nullptr) return std::nullopt;
  // The renderer sets the size it draws at in every frame; until then, this screen's.
  camera->SetTargetSize(screenSize);
  const Vec3 s = camera->WorldToScreen(demo.basinFloor);
  return Vec2(s.x, s.y);
}

}  // namespace Tessarin::Miniva
