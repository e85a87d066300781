#pragma once
// The liquid: a grid of columns over the node's local XZ plane whose whole state lives in six
// GPU render targets (data textures A to F, one texel per column), advanced by full-screen
// passes once per physics step (see docs/liquid-model.md for the equations).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_types.h"

namespace RIVO {

/// The downward casts of the ground capture, replacing the physics world's (tests, tools).
class RivoGroundQuery {
 public:
  virtual ~RivoGroundQuery() = default;
  /// World height of the first surface hit straight below origin within length against
  /// layerMask: a ray when radius is 0, else a sphere cast (the contact point's height).
  virtual std::optional<float> CastDown(const engine::Vec3& origin, float length, float radius,
                                        std::uint32_t layerMask) = 0;
};

class RivoFluid;

class RivoSimulation : public engine::ComponentBase<RivoSimulation> {
 public:
  static constexpr int CHUNK_SIZE = 64;

  RivoSimulation();
  /// Copies the settings only; the copy starts without textures, unregistered.
  RivoSimulation(const RivoSimulation& other) : ComponentBase(other), settings(other.settings) {}
  ~RivoSimulation() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  /// Refreshes the coordinate matrices after the frame's updates moved or turned the grid.
  void OnAfterUpdate() override;
  void OnDestroy() override;

  // --- settings (take effect at start-up unless said otherwise) -------------------------
  engine::Vec3 Size() const { return settings.size; }
  void SetSize(const engine::Vec3& v) { settings.size = v; }
  float Separation() const { return settings.separation; }
  void SetSeparation(float v) { settings.separation = v; }
  float Resolution() const { return settings.resolution; }
  void SetResolution(float v) { settings.resolution = v; }
  bool Center() const { return settings.center; }
  void SetCenter(bool v) { settings.center = v; }
  bool Stretch() const { return settings.stretch; }
  void SetStretch(bool v) { settings.stretch = v; }
  /// False freezes the liquid: no pass runs; OnUpdated still fires. Any time.
  bool Simulating() const { return settings.simulating; }
  void SetSimulating(bool v) { settings.simulating = v; }
  bool Wetness() const { return settings.wetness; }
  void SetWetness(bool v) { settings.wetness = v; }
  float TableDepth() const { return settings.tableDepth; }
  void SetTableDepth(float v) { settings.tableDepth = v; }
  float DryRate() const { return settings.dryRate; }
  void SetDryRate(float v) { settings.dryRate = v; }
  std::uint32_t HeightLayers() const { return settings.heightLayers; }
  void SetHeightLayers(std::uint32_t v) { settings.heightLayers = v; }
  float HeightMin() const { return settings.heightMin; }
  void SetHeightMin(float v) { settings.heightMin = v; }
  float HeightMax() const { return settings.heightMax; }
  void SetHeightMax(float v) { settings.heightMax = v; }
  float HeightRadius() const { return settings.heightRadius; }
  void SetHeightRadius(float v) { settings.heightRadius = v; }
  float Speed() const { return settings.speed; }
  void SetSpeed(float v) { settings.speed = v; }
  /// Foam cleared per second, in foam units (1 = full foam).
  float FoamClearRate() const { return settings.foamClearRate; }
  void SetFoamClearRate(float v) { settings.foamClearRate = v; }
  bool Particles() const { return settings.particles; }
  void SetParticles(bool v) { settings.particles = v; }
  /// Particle slots; takes effect when the particles are activated.
  int ParticleLimit() const { return settings.particleLimit; }
  void SetParticleLimit(int v) { settings.particleLimit = v; }
  float ParticleDrag() const { return settings.particleDrag; }
  void SetParticleDrag(float v) { settings.particleDrag = v; }
  CustomDataType CustomData() const { return settings.customData; }
  void SetCustomData(CustomDataType v) { settings.customData = v; }
  FloatPrecision PrecisionA() const { return settings.precisionA; }
  void SetPrecisionA(FloatPrecision v) { settings.precisionA = v; }
  FloatPrecision PrecisionB() const { return settings.precisionB; }
  void SetPrecisionB(FloatPrecision v) { settings.precisionB = v; }
  FloatPrecision PrecisionC() const { return settings.precisionC; }
  void SetPrecisionC(FloatPrecision v) { settings.precisionC = v; }
  Precision01 PrecisionD() const { return settings.precisionD; }
  void SetPrecisionD(Precision01 v) { settings.precisionD = v; }
  Precision01 PrecisionE() const { return settings.precisionE; }
  void SetPrecisionE(Precision01 v) { settings.precisionE = v; }
  Precision01 PrecisionF() const { return settings.precisionF; }
  void SetPrecisionF(Precision01 v) { settings.precisionF = v; }
  PhysicsType PhysicsModel() const { return settings.physicsModel; }
  void SetPhysicsModel(PhysicsType v) { settings.physicsModel = v; }
  float PhysicsInstability() const { return settings.physicsInstability; }
  void SetPhysicsInstability(float v) { settings.physicsInstability = v; }
  float PhysicsSpread() const { return settings.physicsSpread; }
  void SetPhysicsSpread(float v) { settings.physicsSpread = v; }
  float PhysicsDamping() const { return settings.physicsDamping; }
  void SetPhysicsDamping(float v) { settings.physicsDamping = v; }
  float PhysicsSpeed() const { return settings.physicsSpeed; }
  void SetPhysicsSpeed(float v) { settings.physicsSpeed = v; }
  bool PhysicsOverflow() const { return settings.physicsOverflow; }
  void SetPhysicsOverflow(bool v) { settings.physicsOverflow = v; }

  /// The configuration (what a builder sets and a copy carries); the accessors above read
  /// and write it.
  struct Settings {
    engine::Vec3 size{100, 0, 100};
    float separation = 1;
    float resolution = 1;
    bool center = false;
    bool stretch = true;
    bool simulating = true;
    bool wetness = false;
    float tableDepth = 1;
    float dryRate = 1;
    std::uint32_t heightLayers = 1u;
    float heightMin = -100;
    float heightMax = 100;
    float heightRadius = 0;
    float speed = 10;
    float foamClearRate = 0.5f;
    bool particles = false;
    int particleLimit = 1024;
    float particleDrag = 0.9f;
    CustomDataType customData = CustomDataType::None;
    FloatPrecision precisionA = FloatPrecision::Full;
    FloatPrecision precisionB = FloatPrecision::Full;
    FloatPrecision precisionC = FloatPrecision::Full;
    Precision01 precisionD = Precision01::Byte;
    Precision01 precisionE = Precision01::Byte;
    Precision01 precisionF = Precision01::Byte;
    PhysicsType physicsModel = PhysicsType::Standard;
    float physicsInstability = 0;
    float physicsSpread = 2;
    float physicsDamping = 0.15f;
    float physicsSpeed = 1;
    bool physicsOverflow = false;

  };
  Settings settings;

  // --- grid state (set at start-up) ---------------------------------------------------
  engine::Vec3 ColumnMin() const { return columnMin; }
  engine::Vec3 ColumnMax() const { return columnMax; }
  engine::IVec3 ColumnCount() const { return columnCount; }
  engine::Vec3 ColumnSeparation() const { return columnSeparation; }
  float VolumePerColumn() const { return columnSeparation.x * columnSeparation.z; }
  engine::Vec3 ColumnStepX() const { return {columnSeparation.x, 0, 0}; }
  engine::Vec3 ColumnStepZ() const { return {0, 0, columnSeparation.z}; }
  bool PartiallyUpdated() const { return partiallyUpdated; }
  bool Activated() const { return static_cast<bool>(dataA); }
  bool ParticlesActivated() const { return static_cast<bool>(particleA); }

  const engine::Mat4& GetWorldToPixelMatrix() const { return worldToPixelMatrix; }
  const engine::Mat4& GetPixelToWorldMatrix() const { return pixelToWorldMatrix; }
  const engine::Mat4& GetWorldToCoordMatrix() const { return worldToCoordMatrix; }
  const engine::Mat4& GetCoordToWorldMatrix() const { return coordToWorldMatrix; }

  /// The data textures; each pass replaces them, so fetch them anew after every step.
  engine::gfx::RenderTarget CurrentRivoDataA() const { return dataA; }
  engine::gfx::RenderTarget CurrentRivoDataB() const { return dataB; }
  engine::gfx::RenderTarget CurrentRivoDataC() const { return dataC; }
  engine::gfx::RenderTarget CurrentRivoDataD() const { return dataD; }
  engine::gfx::RenderTarget CurrentRivoDataE() const { return dataE; }
  engine::gfx::RenderTarget CurrentRivoDataF() const { return dataF; }
  engine::gfx::RenderTarget CurrentParticleDataA() const { return particleA; }
  engine::gfx::RenderTarget CurrentParticleDataB() const { return particleB; }
  engine::gfx::RenderTarget CurrentParticleDataC() const { return particleC; }
  engine::gfx::RenderTarget CurrentParticleDataD() const { return particleD; }
  engine::gfx::RenderTarget CurrentParticleDataE() const { return particleE; }
  engine::gfx::RenderTarget CurrentParticleDataF() const { return particleF; }

  /// Raised once per physics step after the wetness pass, also while not simulating.
  engine::Event<> OnUpdated;
  /// Raised after the particle passes of a step.
  engine::Event<> OnUpdatedParticles;

  // --- step ----------------------------------------------------------------------------
  void UpdateFluidForces();
  void UpdateFluidTransport(float delta);
  void UpdateFluidWetness(float delta);
  /// When simulating: the three particle passes (skipped without particles), then
  /// OnUpdatedParticles (a listener that throws is logged and the step goes on).
  void UpdateParticles(float delta);
  /// Raises OnUpdated; a listener that throws is logged and the step goes on.
  void NotifyUpdated();
  void DoFluidForces();
  void DoFluidTransport(float delta);
  void DoFluidWetness(float delta);

  // --- state replacement ---------------------------------------------------------------
  void ReplaceHeights(float groundHeight, float wetDepth);
  void ReplaceFluids(float depth, const engine::Color& color, float emission, float smoothness, float metallic,
                     float foam, float viscosity);
  void ReplaceOutflow();

  // --- shader variables ----------------------------------------------------------------
  void SetVariables(engine::gfx::PropertySheet& material) const;
  /// For per-renderer overrides: no "_RivoCoordUV00", plus "_RivoSimulationHeight".
  void SetRendererVariables(engine::gfx::PropertySheet& properties) const;
  void SetWetnessVariables(engine::gfx::PropertySheet& properties) const;

  // --- textures ------------------------------------------------------------------------
  /// Takes a pooled target (no depth, no mipmaps) when target is null; else leaves it.
  static void TryCreateTemporary(engine::gfx::RenderTarget& target, int width, int height,
                                 engine::gfx::TextureFormat format);
  /// Returns target to the pool and nulls it (null: nothing).
  static void Release(engine::gfx::RenderTarget& target);

  static engine::gfx::TextureFormat GetFormatR(FloatPrecision p);
  static engine::gfx::TextureFormat GetFormatRG(FloatPrecision p);
  static engine::gfx::TextureFormat GetFormatRGBA(FloatPrecision p);
  static engine::gfx::TextureFormat GetFormatR(Precision01 p);
  static engine::gfx::TextureFormat GetFormatRG(Precision01 p);
  static engine::gfx::TextureFormat GetFormatRGBA(Precision01 p);
  engine::gfx::TextureFormat GetFormatF() const;

  // --- queries -------------------------------------------------------------------------
  /// Columns along x and z (y = 0) for the current settings, at most the device's texture size.
  engine::IVec3 EstimatedColumnCount() const;
  engine::Bounds CalculateLocalBounds() const;
  /// Recomputes the four coordinate matrices from the node's current world pose (every frame,
  /// and again after the frame's updates).
  void UpdateMatrices();
  /// The activated simulation of runtime responsible for worldPoint (current wins when activated).
  static RivoSimulation* FindSimulation(engine::Runtime& runtime, const engine::Vec3& worldPoint,
                                        RivoSimulation* current = nullptr);
  /// The same in the current runtime.
  static RivoSimulation* FindSimulation(const engine::Vec3& worldPoint, RivoSimulation* current = nullptr);
  /// n = trunc(counter); 0 when n < threshold, else counter -= n and n / 255.
  static float SnapPixel255(float& counter, float threshold);
  /// The columns a world box covers: every corner is mapped, so a turned grid is covered too.
  engine::IntRect CalculatePixelRect(const engine::Bounds& worldBounds) const;
  bool GetOverlapXZ(const engine::Vec3& worldPoint) const;
  float GetOverlapXZ(const engine::Vec3& worldPoint, float radius) const;
  static float CalculateDistanceXZ(const engine::Vec3& a, const engine::Vec3& b);
  static float CalculateDistanceXZ(const engine::Vec3& min, const engine::Vec3& max, const engine::Vec3& point);

  // --- ground --------------------------------------------------------------------------
  /// Captures the whole grid and empties the dirty list (nothing when not activated).
  void UpdateGround();
  void UpdateGround(int chunkX, int chunkZ);
  void DirtyGround(const engine::Vec3& worldCenter, float worldRadius);
  void DirtyGround(const engine::IVec2& chunk);
  /// DirtyGround on every activated simulation of runtime.
  static void DirtyGroundAll(engine::Runtime& runtime, const engine::Vec3& worldCenter, float worldRadius);
  const std::vector<engine::IVec2>& DirtyChunks() const { return dirtyChunks; }
  /// The casts every capture of the current runtime uses (null: the physics world); a switch
  /// of RivoSettings, which a test or tool sets on its runtime.
  static void SetGroundQuery(std::shared_ptr<RivoGroundQuery> query);
  static RivoGroundQuery* GroundQuery();
  /// Without a ground query the capture casts against the runtime's physics world; its ray
  /// casts run as one batch per chunk on the physics workers (true, the default) or one by one.
  /// In the current runtime (RivoSettings::batchedGroundCapture).
  static void SetBatchedGroundCapture(bool batched);
  static bool BatchedGroundCapture();

  /// The enabled simulations of runtime in enable order.
  static const RivoRegistry<RivoSimulation>& Instances(engine::Runtime& runtime);
  /// Those of the current runtime (empty without one).
  static const RivoRegistry<RivoSimulation>& Instances();

  /// A new object "Simulation" with a RivoSimulation, in the active scene of runtime.
  static RivoSimulation& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoSimulation& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                const engine::Vec3& localScale);

  /// The start-up (run once before the first frame); public for scenes that build and step at once.
  /// Without a device in the runtime one error line names the simulation and it stays inactive.
  void StartUp();

  // --- particles (docs/fluid-modifiers.md) ----------------------------------------------
  /// Creates the six particle textures (ParticleLimit x 1, cleared: every slot empty) unless
  /// particle texture A exists. Needs an activated simulation.
  void ActivateParticles();
  /// Writes a particle into the next slot (cyclic, the oldest is overwritten); depth in world
  /// units, position and velocity world, life in seconds (<= 0: it pours at the next step).
  /// Nothing when not activated, particles are not activated or fluid is null.
  void AddParticle(const RivoFluid* fluid, float depth, const engine::Vec3& position, const engine::Vec3& velocity,
                   float life, float foam = 0.0f);
  /// The slot written last (0 before any particle).
  int ParticleIndex() const { return particleIndex; }
  /// "_PartDataA" .. "_PartDataF", "_PartCoordUV", "_PartCountXY".
  void SetParticleVariables(engine::gfx::PropertySheet& properties) const;
  /// Pours the landed particles into the grid (data C, D, E, F), only under their columns.
  void DoParticleContribute();
  /// New particle velocities: drag and the physics world's gravity for one step of delta seconds.
  void DoParticleForces(float delta);
  /// Empties the particles poured by the last contribution, moves the others, lands them.
  void DoParticleMove(float delta);
  /// "_PartDrag" for a step of delta seconds: e^(-(1 - particleDrag) x delta), 0 above drag 1.
  float ParticleDragFactor(float delta) const;
  /// The contribution mesh: one quad of four vertices per slot, 32-bit indices; made on first use.
  const engine::gfx::Mesh& ParticlesMesh();

 private:
  engine::gfx::RenderTargetDesc DataDesc(engine::gfx::TextureFormat format) const;
  /// Pixels (coordinates: 0..1 texture coordinates) from the node's local space.
  engine::Mat4 LocalToPixelMatrix(bool coordinates) const;
  /// Adds the particle passes' step work ("particles") to runtime's step hooks unless present.
  static void AddParticleStepHook(engine::Runtime& runtime);
  void ReleaseAll();
  void CastGround(const std::vector<engine::Vec3>& starts, float length, float radius, std::vector<float>& ioHeights);

  // Grid state.
  engine::Vec3 columnMin{0.0f};
  engine::Vec3 columnMax{0.0f};
  engine::IVec3 columnCount{0};
  engine::Vec3 columnSeparation{0.0f};
  engine::Mat4 worldToPixelMatrix{1.0f};
  engine::Mat4 pixelToWorldMatrix{1.0f};
  engine::Mat4 worldToCoordMatrix{1.0f};
  engine::Mat4 coordToWorldMatrix{1.0f};

  bool partiallyUpdated = false;
  float foamClearCounter = 0;
  int particleIndex = 0;
  bool started = false;

  engine::gfx::RenderTarget dataA, dataB, dataC, dataD, dataE, dataF;
  engine::gfx::RenderTarget particleA, particleB, particleC, particleD, particleE, particleF;
  std::array<engine::gfx::RenderTarget, 4> transportBuffers{};

  std::vector<engine::IVec2> dirtyChunks;
  std::optional<engine::gfx::CpuTexture> writeBuffer;
  engine::gfx::TextureHandle writeTexture;
  RivoRegistry<RivoSimulation>* registry = nullptr;  // where it is registered while enabled
  std::unique_ptr<engine::gfx::Mesh> particlesMesh;
  int particlesMeshLimit = 0;
};

}  // namespace RIVO
