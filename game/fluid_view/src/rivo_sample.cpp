#include "game/fluid_view/rivo_sample.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

std::list<RivoSample*>& Registry() {
  static std::list<RivoSample*> instances;
  return instances;
}

}  // namespace

RivoSample::RivoSample(const RivoSample& other)
    : ComponentBase(other),
      ISampleHandler(other),
      simulation(other.simulation),
      strength(other.strength),
      radius(other.radius) {}

RivoSample::~RivoSample() {
  if (instanceNode) Registry().erase(*instanceNode);
}

void RivoSample::OnEnable() {
  RivoManager::EnsureThisComponentExists(GetRuntime());
  InstallStepHook();
  if (!instanceNode) {
    Registry().push_back(this);
    instanceNode = std::prev(Registry().end());
  }
}

void RivoSample::OnDisable() {
  if (instanceNode) {
    Registry().erase(*instanceNode);
    instanceNode.reset();
  }
}

RivoSimulation* RivoSample::Simulation() const { return simulation.Get(); }

void RivoSample::SetSimulation(RivoSimulation* value) {
  simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

engine::Event<RivoSample&>& RivoSample::OnSampled() {
  if (!onSampled) onSampled = std::make_unique<engine::Event<RivoSample&>>();
  return *onSampled;
}

engine::Event<RivoSample&>& RivoSample::OnSampledNothing() {
  if (!onSampledNothing) onSampledNothing = std::make_unique<engine::Event<RivoSample&>>();
  return *onSampledNothing;
}

float RivoSample::Submersion() const {
  const float h = FluidHeight();
  const float top = h + radius;
  const float bottom = h - radius;
  if (top == bottom) return 0.0f;
  const float y = Transform().Position().y;
  return std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
}

void RivoSample::HandleSamples(RivoSimulation& /*simulation*/, const std::vector<engine::Color>& samples) {
  if (samples.size() < static_cast<std::size_t>(RivoReader::POINT_TEXELS)) return;
  const engine::Color& motion = samples[0];
  const engine::Color& normal = samples[1];
  const engine::Color& color = samples[2];
  const engine::Color& material = samples[3];
  const engine::Color& foam = samples[4];
  fluidVelocity = engine::Vec3(motion.r, 0.0f, motion.g);
  groundHeight = motion.b;
  wetHeight = motion.a;
  fluidNormal = engine::Vec3(normal.r, normal.g, normal.b);
  fluidDepth = normal.a;
  fluidColor = color;
  fluidEmission = material.r;
  fluidSmoothness = material.g;
  fluidMetallic = material.b;
  fluidViscosity = material.a;
  fluidFoam = foam.r;
  fluidCustom1 = foam.g;
  fluidCustom2 = foam.b;
  fluidCustom3 = foam.a;
  sampled = true;
  overlap = pendingOverlap;
  if (fluidDepth > SAMPLED_DEPTH) {
    if (onSampled) onSampled->Invoke(*this);
  } else {
    if (onSampledNothing) onSampledNothing->Invoke(*this);
  }
}

void RivoSample::Clear() {
  if (!sampled) return;
  sampled = false;
  if (onSampledNothing) onSampledNothing->Invoke(*this);
}

const std::list<RivoSample*>& RivoSample::Instances() { return Registry(); }

void RivoSample::UpdateAllSamples() {
  if (!RivoReader::Ready()) return;
  // A copy: a listener of Clear may enable or disable samples.
  const std::vector<RivoSample*> samples(Registry().begin(), Registry().end());
  for (RivoSample* sample : samples) {
    const engine::Vec3 q = sample->Transform().Position();
    RivoSimulation* sim = RivoSimulation::FindSimulation(q, sample->Simulation());
    if (sim != nullptr) {
      sample->SetPendingOverlap(sim->GetOverlapXZ(q) ? 1.0f : 0.0f);
      RivoReader::SampleFluid(sim, q, sample);
    } else {
      sample->Clear();
    }
  }
}

void RivoSample::InstallStepHook() {
  RivoManager::StepHooks hooks = RivoManager::GetStepHooks();
  if (hooks.samples) return;
  hooks.samples = &RivoSample::UpdateAllSamples;
  RivoManager::SetStepHooks(std::move(hooks));
}

RivoSample& RivoSample::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoSample& RivoSample::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                               const engine::Vec3& localPosition, const engine::Quat& localRotation,
                               const engine::Vec3& localScale) {
  engine::SceneObject& object =
      VX::Common::VxHelper::CreateSceneObject(runtime, "Sample", layer, parent, localPosition, localRotation, localScale);
  return object.AddComponent<RivoSample>();
}

}  // namespace RIVO
