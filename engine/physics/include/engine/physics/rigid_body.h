#pragma once
// Rigid bodies. A body on a scene object moves that object's node: the colliders on the
// object and its descendants (down to another body) form its shape, its centre of mass is
// the node's origin, and after every physics step the node takes the body's pose. A node
// moved by code between steps moves (teleports) the body; a kinematic body follows its node.
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct WorldImpl;
}  // namespace physics_detail

/// How AddForce and friends read their vector.
enum class ForceMode {
  Force,           ///< newtons, over the next step, mass-dependent
  Acceleration,    ///< units/s^2, over the next step, mass-independent
  Impulse,         ///< newton seconds, at once, mass-dependent
  VelocityChange,  ///< units/s, at once, mass-independent
};

class RigidBody : public ComponentBase<RigidBody> {
 public:
  /// Builders set these before the body is enabled; on a registered body use the setters.
  struct Settings {
    /// Kilograms, above 0.
    float mass = 1.0f;
    /// Linear drag per second: each step multiplies the velocity by 1 / (1 + dt * drag).
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// A kinematic body is moved by its node only, pushes dynamic bodies and takes no forces.
    bool kinematic = false;
  };
  Settings settings;

  RigidBody() = default;
  /// Velocities and the registration are runtime state: a copy starts at rest.
  RigidBody(const RigidBody& other) : ComponentBase(other), settings(other.settings) {}
  ~RigidBody() override;

  void OnEnable() override;
  void OnDisable() override;

  float Mass() const { return settings.mass; }
  void SetMass(float mass);
  float Drag() const { return settings.drag; }
  void SetDrag(float drag);
  float AngularDrag() const { return settings.angularDrag; }
  void SetAngularDrag(float drag);
  bool UseGravity() const { return settings.useGravity; }
  void SetUseGravity(bool use);
  bool IsKinematic() const { return settings.kinematic; }
  void SetKinematic(bool kinematic);

  /// World units per second.
  Vec3 Velocity() const;
  void SetVelocity(const Vec3& v);
  /// World radians per second.
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(const Vec3& w);
  /// Velocity of the body's material at a world point.
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;
  Vec3 WorldCenterOfMass() const;

  /// Forces and torques act in the next physics step (Force, Acceleration) or at once
  /// (Impulse, VelocityChange); ignored on kinematic or unregistered bodies.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAt(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  /// The world it is registered in, or null.
  PhysicsWorld* World() const { return world_; }

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  // State kept while not registered, so that set velocities survive registration.
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};
  PhysicsWorld* world_ = nullptr;
  int bodyIndex_ = -1;
};

}  // namespace engine
