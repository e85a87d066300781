/*
 * Steps particle systems and feeds their results to collision listeners and renderers. A system
 * registers with the driver when enabled; the driver's OnUpdate calls Simulate, which moves the
 * existing particles through Advance, then asks CollectSpawns for this step's emission times and
 * has EmitAt create each particle and catch it up to the end of the step. Advance records hits in
 * events_ and eventObjects_, two lists that must stay the same length, and listeners run only once
 * the step's state is complete. OnRender then lets renderers compare version_, so code that
 * changes the particles has to raise it.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/particles/particle_renderer.h"
#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

// A particle that hit a surface restarts this far off it, so that its next path does not
// begin on (or, for boxes, inside) the collider it just left.
constexpr float kSurfaceSkin = 1e-3f;
// Relative slack of the rate emission's particle count (see CollectSpawns).
constexpr double kRateSlack = 1e-6;
// Bounds the burst loop when a step is very long compared with the duration; bursts in cycles
// beyond the limit are not emitted.
constexpr int kMaxCyclesPerStep = 1000;

[[noreturn]] void Invalid(const std::string& field, const std::string& rule) {
  throw std::invalid_argument("ParticleSystem: " + field + " " + rule);
}

Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

Color ColorGradient::Evaluate(float t) const {
  if (keys.empty()) return Color::White();
  if (t <= keys.front().time) return keys.front().color;
  if (t >= keys.back().time) return keys.back().color;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const GradientKey& b = keys[i];
    // Earlier keys were passed, so t is above a.time here. Two keys at the same time make a hard
    // step: at exactly that time the first one's colour counts, just after it the blend starts
    // from the second.
    if (t <= b.time) {
      const GradientKey& a = keys[i - 1];
      const float span = b.time - a.time;
      return span > 0.0f ? Color::Lerp(a.color, b.color, (t - a.time) / span) : b.color;
    }
  }
  return keys.back().color;
}

// --- main module handle ------------------------------------------------------------------

ParticleMainSettingsRef::ParticleMainSettingsRef(ParticleSystem& system) : system_(system.HandleAs<ParticleSystem>()) {}

ParticleMainSettings* ParticleMainSettingsRef::Get() const {
  ParticleSystem* s = system_.Get();
  return s != nullptr ? &s->Main() : nullptr;
}

void ParticleMainSettingsRef::SetStartLifetime(float seconds) const {
  if (ParticleMainSettings* m = Get()) m->startLifetime = FloatRange::Constant(seconds);
}

// --- system ------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() = default;

ParticleSystem::ParticleSystem(ParticleSystemDesc desc) : settings(std::move(desc)) { Validate(); }

ParticleSystem::~ParticleSystem() = default;

// Called only by the constructor that takes a desc, so later edits of settings go unchecked. The
// negated comparisons, such as !(duration > 0), also reject NaN.
void ParticleSystem::Validate() const {
  const ParticleMainSettings& m = settings.main;
  if (!(m.duration > 0.0f)) Invalid("main.duration", "must be above 0");
  if (m.maxParticles <= 0) Invalid("main.maxParticles", "must be above 0");
  if (m.startLifetime.min < 0.0f || m.startLifetime.max < 0.0f) Invalid("main.startLifetime", "must not be negative");
  if (m.startSize.min < 0.0f || m.startSize.max < 0.0f) Invalid("main.startSize", "must not be negative");
  if (settings.emission.rateOverTime < 0.0f) Invalid("emission.rateOverTime", "must not be negative");
  for (std::size_t i = 0; i < settings.emission.bursts.size(); ++i) {
    const ParticleBurst& b = settings.emission.bursts[i];
    const std::string at = "emission.bursts[" + std::to_string(i) + "]";
    if (b.time < 0.0f) Invalid(at + ".time", "must not be negative");
    if (b.count < 0) Invalid(at + ".count", "must not be negative");
    if (b.cycles < 1) Invalid(at + ".cycles", "must be 1 or more");
    if (b.cycles > 1 && !(b.interval > 0.0f)) Invalid(at + ".interval", "must be above 0 for repeated bursts");
  }
  if (settings.shape.angle < 0.0f || settings.shape.angle > 90.0f) Invalid("shape.angle", "must lie in 0..90 degrees");
  if (settings.shape.radius < 0.0f) Invalid("shape.radius", "must not be negative");
  const ParticleCollision& c = settings.collision;
  auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
  if (!unit(c.bounce)) Invalid("collision.bounce", "must lie in 0..1");
  if (!unit(c.dampen)) Invalid("collision.dampen", "must lie in 0..1");
  if (!unit(c.lifetimeLoss)) Invalid("collision.lifetimeLoss", "must lie in 0..1");
  const auto& keys = settings.colorOverLifetime.keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!unit(keys[i].time)) Invalid("colorOverLifetime.keys[" + std::to_string(i) + "].time", "must lie in 0..1");
    // Evaluate searches the keys front to back and relies on this order; equal times are allowed.
    if (i > 0 && keys[i].time < keys[i - 1].time)
      Invalid("colorOverLifetime.keys[" + std::to_string(i) + "].time", "must not be below the previous key's");
  }
}

void ParticleSystem::Seed() {
  // The automatic seed advances the shared source, so the order in which systems are seeded
  // decides which seed each one gets.
  random_.Seed(settings.main.autoRandomSeed ? Random::Shared().NextUInt32() : settings.main.randomSeed);
  seeded_ = true;
}

void ParticleSystem::OnCreate() {
  // Emit or Simulate may already have seeded the system; seeding again would restart its random
  // sequence.
  if (!seeded_) Seed();
}

void ParticleSystem::OnEnable() {
  // The node may have moved while the system was disabled; with the old pose kept, the first
  // world-space particles would be strung along that jump.
  havePreviousPose_ = false;
  ParticleSystemDriver::Of(GetRuntime()).Register(*this);
  // Reached on every enable, but Play does nothing while playing_ is set, so a system disabled in
  // mid-cycle continues from its old time_.
  if (settings.main.playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  // Uses FindSystem rather than Of, so that disabling never adds a driver. Particles and time stay
  // as they are until the next enable.
  if (auto* driver = GetRuntime().FindSystem<ParticleSystemDriver>()) driver->Unregister(*this);
}

void ParticleSystem::Play() {
  // A one-shot system counts as playing until its last particle dies, so a call in that phase does
  // not restart it; Stop or Clear first makes that possible.
  if (playing_) return;
  playing_ = true;
  emitting_ = true;
  time_ = 0.0;
  rateDue_ = 0.0;
  rateEmitted_ = 0;
}

void ParticleSystem::Stop() {
  playing_ = false;
  emitting_ = false;
}

void ParticleSystem::Clear() {
  if (!particles_.empty()) ++version_;
  particles_.clear();
  // With emission over, the particles were all that kept the system playing.
  if (!emitting_) playing_ = false;
}

void ParticleSystem::Emit(int count) {
  if (!seeded_) Seed();
  havePreviousPose_ = false;  // emit at the current pose, not along the last frame's motion
  EmitAt(count, 0.0f, 1.0f, Gravity());
  ++version_;
}

int ParticleSystem::GetParticles(std::vector<Particle>& outParticles) const {
  outParticles.assign(particles_.begin(), particles_.end());
  return static_cast<int>(particles_.size());
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
  // A maxParticles set to a negative value at run time counts as 0 here instead of turning into a
  // huge unsigned number.
  const std::size_t n = std::min(particles.size(), static_cast<std::size_t>(std::max(settings.main.maxParticles, 0)));
  particles_.assign(particles.begin(), particles.begin() + static_cast<std::ptrdiff_t>(n));
  ++version_;
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
  if (settings.colorOverLifetime.keys.empty()) return p.color;
  // With a start lifetime of 5 and 2 seconds left, t is 0.6. A start lifetime of 0 reads as the
  // end of life, and the clamp below handles particles given more time than they started with, as
  // SetParticles allows.
  const float t = p.startLifetime > 0.0f ? 1.0f - p.remainingLifetime / p.startLifetime : 1.0f;
  return Multiply(p.color, settings.colorOverLifetime.Evaluate(std::clamp(t, 0.0f, 1.0f)));
}

int ParticleSystem::CollisionEventsWith(const SceneObject& other, std::vector<ParticleCollisionEvent>& outEvents) const {
  outEvents.clear();
  for (std::size_t i = 0; i < events_.size(); ++i)
    if (eventObjects_[i].Get() == &other) outEvents.push_back(events_[i]);
  return static_cast<int>(outEvents.size());
}

Vec3 ParticleSystem::Gravity() const {
  const float k = settings.main.gravityModifier;
  // Without a modifier neither the physics world nor the node's transform is needed.
  if (k == 0.0f) return Vec3(0.0f);
  const PhysicsWorld* world = GetRuntime().FindSystem<PhysicsWorld>();
  const Vec3 g = world != nullptr ? world->Gravity() : Vec3(0.0f, -9.81f, 0.0f);
  // Local-space particles fall along the world's down turned into the node's frame; the
  // node's scale is not applied to gravity.
  return settings.main.simulationSpace == ParticleSpace::World ? g * k : Transform().DirectionToLocal(g) * k;
}

// Lists the emissions inside [t0, t1), sorted by time, and advances the rate counters. It must run
// once per emitting step: a second call for the same window would count the rate twice.
void ParticleSystem::CollectSpawns(double t0, double t1, std::vector<Spawn>& out) {
  out.clear();
  const ParticleEmission& e = settings.emission;
  if (!e.enabled) return;
  const ParticleMainSettings& m = settings.main;
  const double duration = m.duration;
  // A one-shot system emits nothing past its duration, even when the step reaches beyond it.
  const double end = m.looping ? t1 : std::min(t1, duration);
  if (e.rateOverTime > 0.0f && end > t0) {
    const double rate = e.rateOverTime;
    const double before = rateDue_;
    // Adding up rate times time, rather than multiplying the current rate by the total time, keeps
    // a rate change from altering what was already due.
    rateDue_ += rate * (end - t0);
    // Whole particles due since Play, counted with a relative slack: frame times are floats
    // a hair off their decimal values (0.02f is below 0.02), and that drift would otherwise
    // hold back the last particle of "50 per second for 50 frames of 0.02 s".
    const auto due = static_cast<std::int64_t>(std::floor(rateDue_ * (1.0 + kRateSlack)));
    // Each whole particle gets the moment its count was reached. At rate 10 with steps of 0.25,
    // the first step ends at 2.5 due and spawns at about 0.1 and 0.2; the second starts from 2.5
    // and spawns at about 0.3, 0.4 and 0.5. The clamp takes up rounding at the window's edges.
    for (std::int64_t k = rateEmitted_ + 1; k <= due; ++k) {
      const double crossing = static_cast<double>(k) / (1.0 + kRateSlack);
      out.push_back({std::clamp(t0 + (crossing - before) / rate, t0, end), 1});
    }
    rateEmitted_ = std::max(rateEmitted_, due);
  }
  const std::size_t rateCount = out.size();
  if (!e.bursts.empty() && end > t0) {
    // A looping step can touch several cycles: from 4.9 to 5.1 with duration 5 it visits cycles 0
    // and 1, so a burst at time 0 fires at 5.0.
    const long first = static_cast<long>(std::floor(t0 / duration));
    const long last = m.looping ? std::min(static_cast<long>(std::floor(t1 / duration)), first + kMaxCyclesPerStep) : 0;
    for (long c = m.looping ? first : 0; c <= last; ++c) {
      for (const ParticleBurst& b : e.bursts) {
        for (int r = 0; r < b.cycles; ++r) {
          const double local = static_cast<double>(b.time) + static_cast<double>(r) * b.interval;
          // Repeats do not spill into the next cycle. With duration 5, a burst at 4.5 repeated 5
          // times every 0.2 fires at 4.5, 4.7 and 4.9, and the rest are dropped.
          if (local >= duration) break;
          const double at = static_cast<double>(c) * duration + local;
          // The half-open window gives a burst on the border of two steps to the later one only.
          if (at >= t0 && at < t1 && b.count > 0) out.push_back({at, b.count});
        }
      }
    }
  }
  // Rate spawns arrive in time order and bursts are few: insert each burst in place, after
  // the spawns of equal time. That is the order a stable sort gives, without the buffer it
  // allocates every frame.
  for (std::size_t i = rateCount; i < out.size(); ++i) {
    // Copied first, because the shift below overwrites slot i.
    const Spawn burst = out[i];
    const auto at = std::upper_bound(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(i), burst.time,
                                     [](double t, const Spawn& x) { return t < x.time; });
    std::move_backward(at, out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    *at = burst;
  }
}

// Creates count particles born age seconds before the end of the step, at the given fraction of
// the node's motion during it. The order and number of random draws decide every later particle,
// so changing them changes what a fixed seed produces.
void ParticleSystem::EmitAt(int count, float age, float fraction, const Vec3& gravity) {
  const ParticleMainSettings& m = settings.main;
  const bool world = m.simulationSpace == ParticleSpace::World;
  const NodeTransform& node = Transform();
  const Mat4& current = node.LocalToWorldMatrix();
  // The tangent grows without bound towards 90 degrees, so the angle is capped just below.
  const float tanAngle = std::tan(std::min(settings.shape.angle, 89.9f) * math::kDeg2Rad);
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(particles_.size()) >= m.maxParticles) return;
    Vec3 localPos(0.0f), localDir(0.0f, 0.0f, 1.0f);
    if (settings.shape.type == ParticleShapeType::Point) {
      localDir = random_.OnUnitSphere();
    } else {
      const Vec2 u = random_.InsideUnitCircle();
      // With a radius, one draw sets both place and direction, so particles lean further out
      // towards the rim: at angle 25, the centre emits straight along +z, half way out about 13
      // degrees off it, and the rim 25. At radius 0 the position collapses to the apex and a
      // second draw spreads the direction.
      const Vec2 spread = settings.shape.radius > 0.0f ? u : random_.InsideUnitCircle();
      localPos = Vec3(u.x * settings.shape.radius, u.y * settings.shape.radius, 0.0f);
      localDir = glm::normalize(Vec3(spread.x * tanAngle, spread.y * tanAngle, 1.0f));
    }
    Particle p;
    p.startLifetime = m.startLifetime.Pick(random_);
    const float speed = m.startSpeed.Pick(random_);
    p.size = m.startSize.Pick(random_);
    p.randomSeed = random_.NextUInt32();
    p.color = m.startColor;
    if (world) {
      const Vec3 now = Vec3(current * Vec4(localPos, 1.0f));
      const Vec3 then = havePreviousPose_ ? Vec3(previousMatrix_ * Vec4(localPos, 1.0f)) : now;
      // Spreads spawns along the node's path instead of clumping them at its end: if the node
      // moved from x = 0 to x = 2, a particle due half way through the step starts at x = 1.
      p.position = then + (now - then) * fraction;
      const Vec3 dir = node.DirectionToWorld(localDir);
      const float len = glm::length(dir);
      // Dividing by the length keeps speed in world units per second, whatever length the
      // transformed direction has.
      p.velocity = len > 0.0f ? dir / len * speed : Vec3(0.0f);
    } else {
      p.position = localPos;
      p.velocity = localDir * speed;
    }
    p.remainingLifetime = p.startLifetime - age;
    // A particle whose whole life fits between its birth and the end of the step is never stored.
    if (p.remainingLifetime <= 0.0f) continue;
    // Moves the newborn through the rest of the step, collisions included; a hit that kills it
    // still leaves its event recorded.
    if (age > 0.0f && !Advance(p, age, gravity)) continue;
    particles_.push_back(p);
  }
}

bool ParticleSystem::Advance(Particle& p, float dt, const Vec3& gravity) {
  // Velocity is updated before position: from rest under gravity -10, a step of 0.1 gives velocity
  // -1 and a move of -0.1.
  const Vec3 v = p.velocity + gravity * dt;
  const Vec3 to = p.position + v * dt;
  const ParticleCollision& c = settings.collision;
  if (c.enabled && stepWorld_ != nullptr) {
    const bool local = settings.main.simulationSpace == ParticleSpace::Local;
    const NodeTransform& node = Transform();
    // The ray is cast in world space, so local particles are converted for the test and the result
    // is converted back.
    const Vec3 fromW = local ? node.PointToWorld(p.position) : p.position;
    const Vec3 toW = local ? node.PointToWorld(to) : to;
    const Vec3 seg = toW - fromW;
    const float len = glm::length(seg);
    // A path this short has no usable direction, and normalizing it could divide by zero.
    if (len > 1e-7f) {
      if (auto hit = stepWorld_->CastRay(Ray{fromW, seg / len}, len, c.collidesWith)) {
        const Vec3 vw = local ? node.VectorToWorld(v) : v;
        events_.push_back({hit->point, hit->normal, vw, hit->collider});
        Collider* collider = hit->collider.Get();
        // An empty handle is stored when the collider is gone, so that indices still match
        // events_.
        eventObjects_.push_back(collider != nullptr ? collider->Object().Handle() : Ref<SceneObject>());
        // Splits the velocity into a part along the normal and the rest. Hitting a floor at (3,
        // -4, 0) with bounce 0.5 and dampen 0.1 gives (3, 2, 0) * 0.9 = (2.7, 1.8, 0).
        const Vec3 vn = glm::dot(vw, hit->normal) * hit->normal;
        const Vec3 bounced = ((vw - vn) - vn * c.bounce) * (1.0f - c.dampen);
        // The particle waits at the hit point until the next step; the remainder of its path is
        // not traced, so it hits at most once per call.
        const Vec3 at = hit->point + hit->normal * kSurfaceSkin;
        p.position = local ? node.PointToLocal(at) : at;
        p.velocity = local ? node.VectorToLocal(bounced) : bounced;
        // Set to zero rather than subtracted, so that a particle with more time left than its
        // start lifetime dies too.
        if (c.lifetimeLoss >= 1.0f) p.remainingLifetime = 0.0f;
        else p.remainingLifetime -= c.lifetimeLoss * p.startLifetime;
        return p.remainingLifetime > 0.0f;
      }
    }
  }
  p.velocity = v;
  p.position = to;
  return true;
}

void ParticleSystem::Simulate(float dt) {
  if (!seeded_) Seed();
  // Cleared before the dt test, so a step of zero time also leaves no events from the step before.
  events_.clear();
  eventObjects_.clear();
  if (!(dt > 0.0f)) return;
  stepWorld_ = settings.collision.enabled ? &PhysicsWorld::Of(GetRuntime()) : nullptr;
  const Vec3 gravity = Gravity();
  const bool hadParticles = !particles_.empty();

  // Existing particles move before emission, because EmitAt already moves new ones. Dead ones are
  // only marked by their lifetime and erased below, so they still count against maxParticles while
  // this step emits.
  for (Particle& p : particles_) {
    p.remainingLifetime -= dt;
    if (p.remainingLifetime > 0.0f) Advance(p, dt, gravity);
  }

  if (emitting_) {
    const double t0 = time_, t1 = time_ + dt;
    CollectSpawns(t0, t1, spawnScratch_);
    for (const Spawn& s : spawnScratch_) {
      // For a step of 0.1 from 2.0, a spawn at 2.03 has fraction 0.3 and age 0.07.
      const float fraction = static_cast<float>((s.time - t0) / dt);
      const float age = static_cast<float>(std::max(0.0, t1 - s.time));
      EmitAt(s.count, age, std::clamp(fraction, 0.0f, 1.0f), gravity);
    }
  }
  // Follows playing_, not emitting_, so time runs on while a finished one-shot's particles live
  // out.
  if (playing_) time_ += dt;

  // Erasing comes before the two flag checks, since playing_ ends only when emission is over and
  // no particle is left.
  std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0.0f; });
  if (emitting_ && !settings.main.looping && time_ >= settings.main.duration) emitting_ = false;
  if (!emitting_ && particles_.empty()) playing_ = false;
  previousMatrix_ = Transform().LocalToWorldMatrix();
  havePreviousPose_ = true;
  stepWorld_ = nullptr;
  // hadParticles covers the step in which the last particle dies: the renderer needs a new version
  // then to drop its mesh.
  if (hadParticles || !particles_.empty()) ++version_;

  if (!settings.collision.sendCollisionMessages || events_.empty()) return;
  // Collected into a local list because a listener may step this system again and so rewrite
  // eventObjects_. Each handle is resolved just before its call, which skips objects destroyed by
  // an earlier listener.
  std::vector<Ref<SceneObject>> contacts;
  for (const Ref<SceneObject>& o : eventObjects_)
    if (o && std::find(contacts.begin(), contacts.end(), o) == contacts.end()) contacts.push_back(o);
  for (const Ref<SceneObject>& o : contacts)
    if (SceneObject* other = o.Get()) onCollision_.Invoke(*other);
}

// --- driver ------------------------------------------------------------------------------

ParticleSystemDriver& ParticleSystemDriver::Of(Runtime& runtime) {
  if (auto* d = runtime.FindSystem<ParticleSystemDriver>()) return *d;
  return runtime.AddSystem(std::make_unique<ParticleSystemDriver>());
}

void ParticleSystemDriver::Register(ParticleSystem& system) {
  const Ref<ParticleSystem> ref = system.HandleAs<ParticleSystem>();
  // A second entry would step the system twice per frame.
  if (std::find(systems_.begin(), systems_.end(), ref) == systems_.end()) systems_.push_back(ref);
}

void ParticleSystemDriver::Unregister(ParticleSystem& system) {
  const Ref<ParticleSystem> ref = system.HandleAs<ParticleSystem>();
  // Also sweeps out the handles of systems that no longer exist.
  std::erase_if(systems_, [&](const Ref<ParticleSystem>& r) { return r == ref || !r; });
}

void ParticleSystemDriver::OnUpdate(Runtime& runtime) {
  // Listeners of collision events may enable, disable or destroy systems: walk a copy.
  scratch_ = systems_;
  const float dt = runtime.Time().DeltaTime();
  for (const Ref<ParticleSystem>& r : scratch_) {
    ParticleSystem* s = r.Get();
    // An earlier system's listener may have destroyed or disabled this one in the same frame.
    // Systems enabled during the walk are not in the copy and start with the next update.
    if (s == nullptr || !s->IsActiveAndEnabled()) continue;
    // The step raises OnParticleHit, whose listeners are the game's code.
    GuardedCall([&] { s->Simulate(dt); }, [&] { return Str("ParticleSystem on '", s->Object().Name(), "': step"); });
  }
}

void ParticleSystemDriver::OnRender(Runtime&) {
  for (const Ref<ParticleSystem>& r : systems_) {
    ParticleSystem* s = r.Get();
    if (s == nullptr) continue;
    // Called every frame for each registered system that has a renderer; Refresh returns at once
    // when the version is unchanged.
    if (auto* renderer = s->GetComponent<ParticleSystemRenderer>()) renderer->Refresh(*s);
  }
}

}  // namespace engine
