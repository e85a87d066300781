#include "game/water/liquid_dressing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_underwater.h"
#include "game/fluid_view/rivo_wetness.h"

namespace Tessarin::Miniva {

namespace {

namespace gfx = engine::gfx;
using engine::Vec3;

/// The round mask of the splash's foam, one per runtime and device, freed with the runtime.
class SplashShape {
 public:
  explicit SplashShape(engine::Runtime& runtime) {
    device_ = runtime.Services().Shared<gfx::GraphicsDevice>();
    auto device = device_.lock();
    if (!device) return;
    // Alpha falls smoothly from 1 at the centre to 0 at the rim, a little uneven, so the foam
    // does not show as a disc.
    constexpr int kSize = 32;
    gfx::CpuTexture mask(kSize, kSize, gfx::TextureFormat::RGBA8);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
        const float v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
        const float a = std::atan2(v, u);
        const float rim = 0.85f + 0.1f * std::sin(5.0f * a) + 0.05f * std::sin(9.0f * a + 1.3f);
        const float r = std::sqrt(u * u + v * v) / rim;
        const float t = std::clamp(1.0f - r, 0.0f, 1.0f);
        mask.SetPixel(x, y, engine::Color(1, 1, 1, t * t * (3.0f - 2.0f * t)));
      }
    }
    auto texture = device->CreateTexture(mask, gfx::FilterMode::Bilinear);
    if (texture) {
      texture_ = texture.Value();
    } else {
      engine::Log::Error("BuildSplash: the foam mask: " + texture.Error());
    }
  }
  ~SplashShape() {
    if (auto device = device_.lock(); device && texture_ && device->IsValid(texture_)) device->DestroyTexture(texture_);
  }
  SplashShape(const SplashShape&) = delete;
  SplashShape& operator=(const SplashShape&) = delete;

  gfx::TextureBinding Binding() const { return texture_ ? gfx::TextureBinding{.texture = texture_} : gfx::TextureBinding{}; }

 private:
  std::weak_ptr<gfx::GraphicsDevice> device_;
  gfx::TextureHandle texture_;
};

SplashShape& ShapeOf(engine::Runtime& runtime) {
  if (SplashShape* s = runtime.Services().Find<SplashShape>()) return *s;
  return runtime.Services().Emplace<SplashShape>(runtime);
}

RIVO::RivoModifier& StampModifier(engine::Runtime& runtime, engine::SceneObject& root, const char* name) {
  engine::SceneObject& o = runtime.CreateObject(name, &root.Transform());
  // Off, so that it never applies by itself; the splash applies it by hand.
  o.SetActive(false);
  auto& m = o.AddComponent<RIVO::RivoModifier>();
  m.SetApply(RIVO::ApplyType::Manually);
  return m;
}

engine::ParticleSystemDesc DropletsDesc(const SplashDesc& desc) {
  engine::ParticleSystemDesc d;
  d.main.duration = 1.0f;
  d.main.looping = false;
  d.main.playOnAwake = false;
  d.main.startLifetime = {0.45f, 0.75f};
  d.main.startSpeed = {1.2f, 2.4f};
  d.main.startSize = {0.04f, 0.08f};
  d.main.startColor = desc.dropletColor;
  d.main.gravityModifier = 1.0f;
  d.main.simulationSpace = engine::ParticleSpace::World;
  d.main.maxParticles = std::max(1, desc.droplets * 2);
  d.emission.rateOverTime = 0.0f;
  d.shape = {.type = engine::ParticleShapeType::Cone, .angle = 35.0f, .radius = 0.1f * desc.size};
  d.colorOverLifetime.keys = {{0.0f, engine::Color(1, 1, 1, 1)}, {1.0f, engine::Color(1, 1, 1, 0)}};
  return d;
}

}  // namespace

RIVO::RivoSplash& BuildSplash(engine::Runtime& runtime, engine::Scene& scene, const SplashDesc& desc) {
  engine::SceneObject& root = runtime.CreateObjectIn(scene, "Splash", desc.parent);
  auto& splash = root.AddComponent<RIVO::RivoSplash>();
  const float half = 0.5f * desc.size;

  // Outwards from the centre: each quadrant pushes away from it along its diagonal.
  struct Quadrant {
    const char* name;
    Vec3 corner;  // where the quadrant's footprint starts (it extends along +x and +z)
    float angle;  // heading, degrees from +z towards +x
  };
  const Quadrant quadrants[] = {{"Push+X+Z", Vec3(0, 0, 0), 45.0f},
                                {"Push+X-Z", Vec3(0, 0, -half), 135.0f},
                                {"Push-X-Z", Vec3(-half, 0, -half), 225.0f},
                                {"Push-X+Z", Vec3(-half, 0, 0), 315.0f}};
  for (const Quadrant& q : quadrants) {
    RIVO::RivoModifier& push = StampModifier(runtime, root, q.name);
    push.Transform().SetLocalPosition(q.corner);
    push.SetMode(RIVO::ModeType::AddForceUniform);
    push.SetCenter(false);
    push.SetSize(Vec3(half, 0.0f, half));
    push.SetAngle(q.angle);
    push.SetStrength(desc.push);
  }

  RIVO::RivoModifier& foam = StampModifier(runtime, root, "Foam");
  foam.SetMode(RIVO::ModeType::AddFoam);
  foam.SetSize(Vec3(desc.size, 0.0f, desc.size));
  foam.SetStrength(desc.foam);
  foam.SetShape(ShapeOf(runtime).Binding());
  foam.SetShapeChannel(RIVO::RivoChannel::Alpha);

  if (desc.droplets > 0) {
    // A scene object kept off: the splash copies it, and the copy switches itself on.
    engine::SceneObject& effect = runtime.CreateObject("SplashDroplets", &root.Transform());
    effect.SetActive(false);
    auto& droplets = effect.AddComponent<SplashDroplets>();
    droplets.settings.droplets = desc.droplets;
    engine::SceneObject& spray = runtime.CreateObject("Spray", &effect.Transform());
    spray.Transform().SetLocalEulerAngles(Vec3(-90.0f, 0.0f, 0.0f));  // the cone's +z points up
    spray.AddComponent<engine::ParticleSystem>(DropletsDesc(desc));
    std::shared_ptr<gfx::Material> material;
    if (gfx::GraphicsDevice* device = VX::Common::VxHelper::Device(runtime)) material = engine::CreateParticleMaterial(*device);
    spray.AddComponent<engine::ParticleSystemRenderer>(material);
    splash.EffectTemplates().push_back(effect.Handle());
  }
  return splash;
}

void SplashDroplets::HandleSplashSpawn(float strength) {
  engine::SceneObject& object = Object();
  object.SetActive(true);
  const int count = static_cast<int>(std::lround(static_cast<float>(settings.droplets) * std::clamp(strength, 0.0f, 2.0f)));
  for (engine::ParticleSystem* spray : object.GetComponentsInChildren<engine::ParticleSystem>()) {
    if (count > 0) spray->Emit(count);
  }
  GetRuntime().Destroy(object, settings.lifetime);
}

RIVO::RivoFloat& MakeFloatingBody(engine::SceneObject& object, const FloatingBodyDesc& desc, RIVO::RivoSplash* splash) {
  engine::Runtime& runtime = object.GetRuntime();
  if (object.GetComponent<engine::Collider>() == nullptr)
    object.AddComponent<engine::BoxCollider>(desc.halfExtents * 2.0f, desc.center);
  if (object.GetComponent<engine::RigidBody>() == nullptr) object.AddComponent<engine::RigidBody>().settings.mass = desc.mass;

  // Along the keel (the hull's longer horizontal axis), on its middle plane: in the liquid
  // whichever way up the body lies, and with no lift to either side of the keel, so nothing holds
  // a capsized body on its back: the turn towards world up rights it. Along the keel the points
  // keep it level, bow and stern.
  const Vec3 h = desc.halfExtents;
  const Vec3 keel = h.x >= h.z ? Vec3(h.x, 0.0f, 0.0f) : Vec3(0.0f, 0.0f, h.z);
  // The band is in world units: the hull's height as the object's scale makes it.
  const float band = desc.halfExtents.y * std::abs(object.Transform().WorldScale().y);
  for (const Vec3 point : {-keel, Vec3(0.0f), keel}) {
    engine::SceneObject& sampleObject = runtime.CreateObject("FloatSample", &object.Transform());
    sampleObject.Transform().SetLocalPosition(desc.center + point);
    sampleObject.AddComponent<RIVO::RivoSample>().SetRadius(band);
  }
  auto& body = object.AddComponent<RIVO::RivoFloat>();
  body.SetBuoyancy(desc.buoyancy);
  body.SetDrag(desc.drag);
  body.SetAngularDrag(desc.angularDrag);
  body.SetTorque(desc.torque);
  body.SetTorqueMode(desc.torqueMode);
  body.ResetSamples();

  if (splash != nullptr) {
    // Added after ResetSamples: the splash's sample weighs nothing in the buoyancy.
    engine::SceneObject& point = runtime.CreateObject("SplashSample", &object.Transform());
    point.Transform().SetLocalPosition(desc.center);
    auto& sample = point.AddComponent<RIVO::RivoSample>();
    sample.SetRadius(band);
    auto& surface = object.AddComponent<RIVO::RivoSplashSurface>();
    surface.SetSample(&sample);
    surface.SetSplashTemplate(splash);
    surface.SetStrength(desc.splashStrength);
    surface.SetThreshold(desc.splashThreshold);
  }
  return body;
}

RIVO::RivoFloat* SettleOnLiquid(engine::SceneObject& item, float liquidDepth, bool floats) {
  if (!(liquidDepth > 0.0f)) return nullptr;
  engine::Runtime& runtime = item.GetRuntime();
  FloatingBodyDesc hull;
  if (const auto* box = item.GetComponent<engine::BoxCollider>()) {
    hull.halfExtents = 0.5f * box->Size();
    hull.center = box->Center();
  }
  RIVO::RivoSplash* splash = runtime.FindByType<RIVO::RivoSplash>(true);
  if (splash != nullptr && liquidDepth > 0.01f) {
    const Vec3 size = 2.0f * hull.halfExtents * glm::abs(item.Transform().WorldScale());
    const float across = std::max(size.x, size.z);
    splash->Apply(item.Transform().PointToWorld(hull.center), 0.6f, std::clamp(across / 0.8f, 0.4f, 1.5f));
  }
  if (!floats) return nullptr;
  // The splash it fired on the way in is enough: at rest on the surface it fires no more.
  return &MakeFloatingBody(item, hull, nullptr);
}

LiquidDressingParts BuildLiquidDressing(engine::Runtime& runtime, engine::Scene& scene, const LiquidDressingDesc& desc) {
  LiquidDressingParts parts;
  RIVO::RivoSimulation* sim = desc.simulation;
  if (desc.wetGround != nullptr) {
    auto& wetness = desc.wetGround->AddComponent<RIVO::RivoWetness>();
    wetness.SetSimulation(sim);
    parts.wetness = wetness.HandleAs<RIVO::RivoWetness>();
  }
  if (sim != nullptr) {
    RIVO::RivoUnderwater& underwater = RIVO::RivoUnderwater::Create(runtime, sim->Object().Layer(), &sim->Transform());
    underwater.SetSimulation(sim);
    // Large enough for any grid: the box spans the whole grid and stays on it.
    underwater.settings.tileRadius = 1 << 15;
    underwater.SetGroundOffset(0.0f);
    if (engine::gfx::MeshRenderer* r = underwater.CachedMeshRenderer()) {
      if (const auto& material = r->SharedMaterial()) material->SetFloat("_UnderwaterEdgeOffset", desc.sideOffset);
    }
    parts.underwater = underwater.HandleAs<RIVO::RivoUnderwater>();
  }
  SplashDesc splash = desc.splash;
  parts.splash = BuildSplash(runtime, scene, splash).HandleAs<RIVO::RivoSplash>();
  return parts;
}

}  // namespace Tessarin::Miniva
