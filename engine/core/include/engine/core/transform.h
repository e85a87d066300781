#pragma once
// The node transform of a scene object: a local pose (position, rotation, scale)
// relative to its parent, and the world pose derived from it.
//
// World values are computed on demand and cached; changing a local value marks the
// node and its descendants for recomputation. Euler angles are degrees, applied z,
// then x, then y, and read back in [0, 360).

#include <string_view>
#include <vector>

#include "engine/math/types.h"

namespace engine {

class SceneObject;

enum class Space { World, Self };

class NodeTransform {
 public:
  explicit NodeTransform(SceneObject& owner) : owner_(&owner) {}
  NodeTransform(const NodeTransform&) = delete;
  NodeTransform& operator=(const NodeTransform&) = delete;

  SceneObject& Object() const { return *owner_; }

  // Local pose.
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p);
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& q);
  Vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const Vec3& degrees);
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s);
  void SetLocalPose(const Vec3& position, const Quat& rotation, const Vec3& scale);

  // World pose.
  Vec3 Position() const;
  void SetPosition(const Vec3& p);
  Quat Rotation() const;
  void SetRotation(const Quat& q);
  Vec3 EulerAngles() const;
  void SetEulerAngles(const Vec3& degrees);
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  /// The world scale as far as a scale can express it (exact without skew).
  Vec3 WorldScale() const;

  const Mat4& LocalToWorldMatrix() const;
  Mat4 WorldToLocalMatrix() const;
  /// The local matrix (parent space from this node's space).
  Mat4 LocalMatrix() const;

  Vec3 PointToWorld(const Vec3& p) const;
  Vec3 PointToLocal(const Vec3& p) const;
  /// Applies rotation and scale, not position.
  Vec3 VectorToWorld(const Vec3& v) const;
  Vec3 VectorToLocal(const Vec3& v) const;
  /// Applies rotation only; the length is kept.
  Vec3 DirectionToWorld(const Vec3& d) const;
  Vec3 DirectionToLocal(const Vec3& d) const;

  Vec3 Forward() const { return DirectionToWorld({0, 0, 1}); }
  Vec3 Right() const { return DirectionToWorld({1, 0, 0}); }
  Vec3 Up() const { return DirectionToWorld({0, 1, 0}); }

  void Translate(const Vec3& delta, Space space = Space::Self);
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
  /// Turns the node so that its forward axis points at target.
  void LookAt(const Vec3& target, const Vec3& worldUp = {0, 1, 0});

  // Hierarchy.
  NodeTransform* Parent() const { return parent_; }
  /// Moves the node under parent (nullptr: a root of its scene). With worldPositionStays
  /// the world pose is kept, else the local pose is kept. A node cannot become its own
  /// descendant's child; such a call is refused with an error line.
  void SetParent(NodeTransform* parent, bool worldPositionStays = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  NodeTransform* GetChild(int index) const;
  const std::vector<NodeTransform*>& Children() const { return children_; }
  /// A descendant by path of names, "a/b/c"; nullptr when there is none.
  NodeTransform* Find(std::string_view path) const;
  int ChildIndex() const;
  void SetChildIndex(int index);
  bool IsChildOf(const NodeTransform& other) const;
  NodeTransform& Root();

 private:
  friend class SceneObject;
  friend class Runtime;
  void MarkDirty();
  void Detach();

  SceneObject* owner_;
  NodeTransform* parent_ = nullptr;
  std::vector<NodeTransform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  mutable Mat4 world_{1.0f};
  mutable bool worldDirty_ = true;
};

}  // namespace engine
