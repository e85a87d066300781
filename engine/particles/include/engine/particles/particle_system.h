#pragma once
// Particle systems: a component that emits, moves, colours and collides small point
// particles, and the frame system that steps them.
//
// When: every enabled system is simulated once per frame by the ParticleSystemDriver, in the
// runtime's update phase (phase 5: after all OnFrame callbacks, routines and delayed calls,
// before OnAfterUpdate), with the frame's scaled delta time. An emitter moved in OnFrame thus
// emits from its new pose in the same frame, and OnAfterUpdate callbacks read this frame's
// particles. Collision events are raised inside that step. Renderer meshes are rebuilt in the
// render phase, before the RenderSystem draws.
//
// Determinism: each system draws from its own seeded Random (ParticleMainSettings::randomSeed,
// or a seed taken from Random::Shared() at creation when autoRandomSeed is on); with a fixed
// frame time the same scene gives the same particles.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/system.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"
#include "engine/platform/random.h"

namespace engine {

class Collider;
class ParticleSystem;
class PhysicsWorld;

/// A value picked uniformly in [min, max] per particle; min == max draws no random number.
struct FloatRange {
  float min = 0.0f;
  float max = 0.0f;

  static constexpr FloatRange Constant(float v) { return {v, v}; }
  bool IsConstant() const { return min == max; }
  float Pick(Random& random) const { return IsConstant() ? min : random.Range(min, max); }
};

/// One key of a colour gradient: a colour (linear, with alpha) at time 0..1.
struct GradientKey {
  float time = 0.0f;
  Color color{1, 1, 1, 1};
};

/// Colour keys at times 0..1, linearly interpolated and held beyond the first and last key.
/// No keys evaluates to white.
struct ColorGradient {
  std::vector<GradientKey> keys;

  Color Evaluate(float t) const;
};

/// Where particle positions and velocities live: in the system's node space (particles move
/// with the node) or in world space (particles stay where they were emitted).
enum class ParticleSpace : std::uint8_t { Local, World };

/// The system's main settings; every field may be changed at run time (new values apply to
/// particles emitted afterwards, gravity to every particle).
struct ParticleMainSettings {
  /// Seconds of one emission cycle; bursts are timed within it. Above 0.
  float duration = 5.0f;
  /// Emission repeats every `duration`; otherwise it ends after one cycle.
  bool looping = true;
  /// Seconds a new particle lives.
  FloatRange startLifetime = FloatRange::Constant(5.0f);
  /// Units per second along the shape's emission direction.
  FloatRange startSpeed = FloatRange::Constant(5.0f);
  /// Width of the particle's quad in world units.
  FloatRange startSize = FloatRange::Constant(1.0f);
  /// Linear colour with alpha.
  Color startColor{1, 1, 1, 1};
  /// Multiplies the physics world's gravity (or (0, -9.81, 0) without a world).
  float gravityModifier = 0.0f;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  /// Play() when the component is first enabled.
  bool playOnAwake = true;
  /// Live particles never exceed this; emission beyond it is dropped. Above 0.
  int maxParticles = 1000;
  /// Seed of the system's random source when autoRandomSeed is off.
  std::uint64_t randomSeed = 0;
  bool autoRandomSeed = true;
};

/// `count` particles at `time` seconds into each cycle, repeated `cycles` times `interval` apart.
struct ParticleBurst {
  float time = 0.0f;
  int count = 1;
  int cycles = 1;
  float interval = 0.01f;
};

struct ParticleEmission {
  bool enabled = true;
  /// Particles per second while playing.
  float rateOverTime = 10.0f;
  std::vector<ParticleBurst> bursts;
};

enum class ParticleShapeType : std::uint8_t {
  /// From the node's origin in every direction (uniform over the sphere).
  Point,
  /// From a disk of `radius` in the node's XY plane, along +z spread up to `angle` degrees
  /// (at the rim); radius 0 emits from the apex with directions spread inside the cone.
  Cone,
};

struct ParticleShape {
  ParticleShapeType type = ParticleShapeType::Cone;
  /// Half-angle of the cone, degrees, 0..90.
  float angle = 25.0f;
  /// Radius of the cone's base, local units, 0 or more.
  float radius = 1.0f;
};

/// Collision of each particle's path in a frame (a ray from its last to its new position)
/// with the physics colliders on `collidesWith`.
struct ParticleCollision {
  bool enabled = false;
  LayerMask collidesWith = layers::kAll;
  /// Fraction of the velocity along the normal kept (reversed) after a hit, 0..1.
  float bounce = 0.5f;
  /// Fraction of the speed lost at a hit, 0..1.
  float dampen = 0.0f;
  /// Fraction of the particle's start lifetime lost at a hit, 0..1; 1 kills it.
  float lifetimeLoss = 0.0f;
  /// Raise OnParticleHit for the objects hit.
  bool sendCollisionMessages = true;
};

/// Everything a system is created with (ParticleSystem(desc)); checked once at construction.
struct ParticleSystemDesc {
  ParticleMainSettings main;
  ParticleEmission emission;
  ParticleShape shape;
  /// Multiplies the particle's colour over its life (0 at birth, 1 at death); empty: off.
  ColorGradient colorOverLifetime;
  ParticleCollision collision;
};

/// One live particle. Position and velocity are in the system's simulation space.
struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  /// Seconds left; a particle with 0 or less is removed at the next step.
  float remainingLifetime = 0.0f;
  float startLifetime = 0.0f;
  /// The particle's own colour (before colour over lifetime), linear.
  Color color{1, 1, 1, 1};
  /// Quad width, world units.
  float size = 1.0f;
  std::uint32_t randomSeed = 0;
};

/// One hit of a particle's path this frame. World space.
struct ParticleCollisionEvent {
  Vec3 intersection{0.0f};
  /// Unit surface normal facing the particle.
  Vec3 normal{0.0f};
  /// The particle's velocity just before the hit.
  Vec3 velocity{0.0f};
  Ref<Collider> collider;
};

/// A handle to one system's main settings that reads as null once the system is gone.
class ParticleMainSettingsRef {
 public:
  ParticleMainSettingsRef() = default;
  explicit ParticleMainSettingsRef(ParticleSystem& system);

  /// The settings, or nullptr when the system was destroyed.
  ParticleMainSettings* Get() const;
  ParticleMainSettings* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  /// Sets a constant start lifetime (seconds) for new particles; no-op once the system is gone.
  void SetStartLifetime(float seconds) const;

 private:
  Ref<ParticleSystem> system_;
};

class ParticleSystem : public ComponentBase<ParticleSystem> {
 public:
  using Settings = ParticleSystemDesc;
  /// What the system is created with; checked at construction from a desc, read every step.
  Settings settings;

  ParticleSystem();
  /// Throws std::invalid_argument naming the field when desc is out of range.
  explicit ParticleSystem(ParticleSystemDesc desc);
  /// Copies the settings; the copy has no particles and is not playing.
  ParticleSystem(const ParticleSystem& other) : ComponentBase(other), settings(other.settings) {}
  ~ParticleSystem() override;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  ParticleMainSettings& Main() { return settings.main; }
  const ParticleMainSettings& Main() const { return settings.main; }
  /// A handle to Main() that may be kept across frames.
  ParticleMainSettingsRef MainSettingsRef() { return ParticleMainSettingsRef(*this); }
  ParticleEmission& Emission() { return settings.emission; }
  ParticleShape& Shape() { return settings.shape; }
  ColorGradient& ColorOverLifetime() { return settings.colorOverLifetime; }
  ParticleCollision& Collision() { return settings.collision; }

  /// Starts emitting (from the start of a cycle unless it was already playing).
  void Play();
  /// Stops emitting; live particles run out their lives.
  void Stop();
  /// Removes every live particle (emission goes on when playing).
  void Clear();
  /// Emitting, or a non-looping cycle whose particles still live.
  bool IsPlaying() const { return playing_; }
  /// Emits count particles now, at the node's current pose (also when not playing).
  void Emit(int count);

  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  /// Copies the live particles, in emission order, into outParticles; returns their count.
  int GetParticles(std::vector<Particle>& outParticles) const;
  /// Replaces the live particles (at most maxParticles are kept).
  void SetParticles(std::span<const Particle> particles);
  /// The live particles, in emission order.
  const std::vector<Particle>& Particles() const { return particles_; }
  /// The particle's colour now: its own colour times colour over lifetime.
  Color CurrentColor(const Particle& p) const;
  /// Seconds since Play within the running cycle sequence.
  double Time() const { return time_; }

  /// Raised once per object hit in a step, after the step, with that object.
  Event<SceneObject&>& OnParticleHit() { return onCollision_; }
  /// The last step's collision events with other (in the order they happened) into
  /// outEvents; returns their count.
  int CollisionEventsWith(const SceneObject& other, std::vector<ParticleCollisionEvent>& outEvents) const;
  /// Every collision event of the last step, in order.
  const std::vector<ParticleCollisionEvent>& CollisionEvents() const { return events_; }

  /// Advances the system by dt seconds: ages, moves and collides the particles, then emits.
  /// The driver calls this once per frame; callers may use it to pre-warm a system.
  void Simulate(float dt);
  /// Increases whenever the particles change; renderers compare against it.
  std::uint64_t Version() const { return version_; }

 private:
  struct Spawn {
    double time;  // seconds into this step's [t0, t1) window
    int count;
  };
  void Validate() const;
  void Seed();
  void CollectSpawns(double t0, double t1, std::vector<Spawn>& out);
  void EmitAt(int count, float age, float fraction, const Vec3& gravity);
  /// Moves p by dt under gravity and collides the path; false when the particle died.
  bool Advance(Particle& p, float dt, const Vec3& gravity);
  Vec3 Gravity() const;

  std::vector<Particle> particles_;
  std::vector<ParticleCollisionEvent> events_;
  std::vector<Ref<SceneObject>> eventObjects_;  // the object of each event, same order
  std::vector<Spawn> spawnScratch_;
  Event<SceneObject&> onCollision_;
  Random random_;
  bool seeded_ = false;
  bool playing_ = false;
  bool emitting_ = false;
  double time_ = 0.0;
  double rateDue_ = 0.0;          // particles due from the rate since Play
  std::int64_t rateEmitted_ = 0;  // of which emitted
  // The node's world pose at the end of the last step, for emission along the frame's motion.
  bool havePreviousPose_ = false;
  Mat4 previousMatrix_{1.0f};
  PhysicsWorld* stepWorld_ = nullptr;  // set during Simulate only
  std::uint64_t version_ = 1;
};

/// Steps every enabled ParticleSystem of a runtime once per frame (update phase) and rebuilds
/// the particle renderers' meshes in the render phase, before the RenderSystem (order 100).
class ParticleSystemDriver : public FrameSystem {
 public:
  /// The runtime's driver; added on first use (a system adds it when first enabled).
  static ParticleSystemDriver& Of(Runtime& runtime);

  void OnUpdate(Runtime& runtime) override;
  void OnRender(Runtime& runtime) override;
  int Order() const override { return 50; }

  void Register(ParticleSystem& system);
  void Unregister(ParticleSystem& system);
  /// Enabled systems in enable order.
  const std::vector<Ref<ParticleSystem>>& Systems() const { return systems_; }

 private:
  std::vector<Ref<ParticleSystem>> systems_;
  std::vector<Ref<ParticleSystem>> scratch_;
};

}  // namespace engine
