#pragma once
// A point sampler of the liquid: every physics step the manager asks the read-back for the
// values at the sample's position (ground, depth, normal, velocity, colour, material, foam);
// they arrive a few steps later through HandleSamples and raise OnSampled or OnSampledNothing.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_reader.h"

namespace engine {
class NodeTransform;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoSimulation;

class RivoSample : public engine::ComponentBase<RivoSample>, public ISampleHandler {
 public:
  /// Depth above which a result counts as liquid (OnSampled), world units.
  static constexpr float SAMPLED_DEPTH = 0.001f;

  struct Settings {
    /// The simulation preferred when several cover the point (null: any).
    engine::Ref<RivoSimulation> simulation;
    float strength = 1.0f;
    float radius = 1.0f;
  };

  RivoSample() = default;
  /// Copies the configuration (simulation, strength, radius), not the readings or events.
  RivoSample(const RivoSample& other) : ComponentBase(other), ISampleHandler(other), settings(other.settings) {}
  ~RivoSample() override;

  void OnEnable() override;
  void OnDisable() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }

  /// The simulation preferred when several cover the point (null: any).
  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  /// Buoyancy strength for floating bodies.
  float Strength() const { return settings.strength; }
  void SetStrength(float value) { settings.strength = value; }
  /// Half-height of the band over which Submersion goes from 0 to 1, world units.
  float Radius() const { return settings.radius; }
  void SetRadius(float value) { settings.radius = value; }

  /// Raised with the sample when a result with depth > SAMPLED_DEPTH arrives.
  engine::Event<RivoSample&>& OnSampled();
  /// Raised when a dry result arrives, or when the sample leaves every simulation.
  engine::Event<RivoSample&>& OnSampledNothing();

  float GroundHeight() const { return groundHeight; }
  float WetHeight() const { return wetHeight; }
  float FluidDepth() const { return fluidDepth; }
  /// World height of the liquid surface: ground + depth.
  float FluidHeight() const { return groundHeight + fluidDepth; }
  const engine::Vec3& FluidNormal() const { return fluidNormal; }
  /// World units per second; y is always 0, and all of it 0 over a simulation that is not
  /// simulating (frozen).
  const engine::Vec3& FluidVelocity() const { return fluidVelocity; }
  const engine::Color& FluidColor() const { return fluidColor; }
  float FluidEmission() const { return fluidEmission; }
  float FluidSmoothness() const { return fluidSmoothness; }
  float FluidMetallic() const { return fluidMetallic; }
  float FluidViscosity() const { return fluidViscosity; }
  float FluidFoam() const { return fluidFoam; }
  float FluidCustom1() const { return fluidCustom1; }
  float FluidCustom2() const { return fluidCustom2; }
  float FluidCustom3() const { return fluidCustom3; }
  /// 1 when the point lay over the simulation's grid when the result was requested, else 0.
  float Overlap() const { return overlap; }
  /// A result has arrived and has not been cleared.
  bool Sampled() const { return sampled; }
  /// 0 at or above FluidHeight + Radius, 1 at or below FluidHeight - Radius, linear between;
  /// 0 for radius 0.
  float Submersion() const;

  /// Unpacks the five texels of a point read (layout in docs/fluid-view.md).
  void HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) override;
  void SetPendingOverlap(float value) { pendingOverlap = value; }
  /// Forgets the result: when sampled, clears it and raises OnSampledNothing.
  void Clear();

  /// The enabled samples of runtime, in the order they were enabled.
  static const RivoRegistry<RivoSample>& Instances(engine::Runtime& runtime);
  /// Those of the current runtime (empty without one).
  static const RivoRegistry<RivoSample>& Instances();
  /// The point requests of one physics step (the "samples" step hook, AfterStep): while the
  /// reader is ready, every sample enabled when the walk starts and still enabled when its
  /// turn comes asks for its point, or is cleared when no simulation covers it (its listeners
  /// may disable or destroy other samples; one that throws is logged and the walk goes on).
  static void UpdateAllSamples(engine::Runtime& runtime);
  /// The same in the current runtime.
  static void UpdateAllSamples();
  /// Adds UpdateAllSamples to runtime's step hooks as "samples" unless one of that name exists.
  static void InstallStepHook(engine::Runtime& runtime);

  Settings settings;

  static RivoSample& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoSample& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                            const engine::Vec3& localPosition, const engine::Quat& localRotation,
                            const engine::Vec3& localScale);

 private:
  std::unique_ptr<engine::Event<RivoSample&>> onSampled;
  std::unique_ptr<engine::Event<RivoSample&>> onSampledNothing;
  float groundHeight = 0, wetHeight = 0, fluidDepth = 0;
  engine::Vec3 fluidNormal{0.0f, 1.0f, 0.0f};
  engine::Vec3 fluidVelocity{0.0f};
  engine::Color fluidColor{0, 0, 0, 0};
  float fluidEmission = 0, fluidSmoothness = 0, fluidMetallic = 0, fluidViscosity = 0;
  float fluidFoam = 0, fluidCustom1 = 0, fluidCustom2 = 0, fluidCustom3 = 0;
  float overlap = 0;
  bool sampled = false;
  float pendingOverlap = 0;
  RivoRegistry<RivoSample>* registry = nullptr;  // where it is registered while enabled
};

}  // namespace RIVO
