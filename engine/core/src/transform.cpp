/*
 * Keeps a tree of transforms, each with a local position, rotation and scale, and derives world
 * values from them on demand. Setters change the local pose and mark the node and its descendants
 * dirty; LocalToWorldMatrix() rebuilds a dirty matrix from the parent chain and caches it. World
 * setters convert into the parent's space and then use the local setters. SetParent() moves a node
 * between parents, through the Runtime, and can keep its world pose.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <string>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/math/euler.h"

namespace engine {

void NodeTransform::MarkDirty() {
  // Holds because a child's matrix is rebuilt only after its parent's: a clean node never sits
  // below a dirty one.
  if (worldDirty_) return;  // descendants are already dirty too
  worldDirty_ = true;
  for (NodeTransform* c : children_) c->MarkDirty();
}

void NodeTransform::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  // Cleared so that MarkDirty() gets past its early return and visits the children even if this
  // node was dirty before.
  worldDirty_ = false;
  MarkDirty();
}
void NodeTransform::SetLocalRotation(const Quat& q) {
  localRotation_ = glm::normalize(q);
  worldDirty_ = false;
  MarkDirty();
}
void NodeTransform::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  worldDirty_ = false;
  MarkDirty();
}
void NodeTransform::SetLocalPose(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  localPosition_ = position;
  localRotation_ = glm::normalize(rotation);
  localScale_ = scale;
  worldDirty_ = false;
  MarkDirty();
}
Vec3 NodeTransform::LocalEulerAngles() const { return math::QuatToEuler(localRotation_); }
void NodeTransform::SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::EulerToQuat(degrees)); }

Mat4 NodeTransform::LocalMatrix() const {
  // Applied to a point from right to left: scale, then rotation, then translation.
  Mat4 m = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

const Mat4& NodeTransform::LocalToWorldMatrix() const {
  if (worldDirty_) {
    // The recursion climbs to the nearest clean ancestor, so reading one node also refreshes the
    // dirty ones above it.
    world_ = parent_ ? parent_->LocalToWorldMatrix() * LocalMatrix() : LocalMatrix();
    worldDirty_ = false;
  }
  return world_;
}
Mat4 NodeTransform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

Vec3 NodeTransform::Position() const { return Vec3(LocalToWorldMatrix()[3]); }
void NodeTransform::SetPosition(const Vec3& p) {
  SetLocalPosition(parent_ ? parent_->PointToLocal(p) : p);
}
Quat NodeTransform::Rotation() const {
  // Built from the quaternions alone, so scale in the matrices cannot distort it.
  return parent_ ? glm::normalize(parent_->Rotation() * localRotation_) : localRotation_;
}
void NodeTransform::SetRotation(const Quat& q) {
  // World is parent times local, so local is the inverse parent times world: with a parent at 90
  // degrees about Y, a world angle of 120 about Y is stored as 30.
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}
Vec3 NodeTransform::EulerAngles() const { return math::QuatToEuler(Rotation()); }
void NodeTransform::SetEulerAngles(const Vec3& degrees) { SetRotation(math::EulerToQuat(degrees)); }
void NodeTransform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}
Vec3 NodeTransform::WorldScale() const {
  // Undo the world rotation; what remains is scale (plus skew when non-uniform scales nest).
  const Mat3 m = glm::mat3_cast(glm::inverse(Rotation())) * Mat3(LocalToWorldMatrix());
  // Only the diagonal is read, so skew is dropped. Unrotated, a scale of 3 under a parent of 2
  // gives 6.
  return {m[0][0], m[1][1], m[2][2]};
}

// The fourth component of 1 lets translation act on points. Vectors use 0 and take only rotation
// and scale; directions take only rotation and keep their length.
Vec3 NodeTransform::PointToWorld(const Vec3& p) const { return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f)); }
Vec3 NodeTransform::PointToLocal(const Vec3& p) const { return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f)); }
Vec3 NodeTransform::VectorToWorld(const Vec3& v) const { return Vec3(LocalToWorldMatrix() * Vec4(v, 0.0f)); }
Vec3 NodeTransform::VectorToLocal(const Vec3& v) const { return Vec3(WorldToLocalMatrix() * Vec4(v, 0.0f)); }
Vec3 NodeTransform::DirectionToWorld(const Vec3& d) const { return Rotation() * d; }
Vec3 NodeTransform::DirectionToLocal(const Vec3& d) const { return glm::inverse(Rotation()) * d; }

void NodeTransform::Translate(const Vec3& delta, Space space) {
  SetPosition(Position() + (space == Space::Self ? DirectionToWorld(delta) : delta));
}
void NodeTransform::Rotate(const Vec3& eulerDegrees, Space space) {
  const Quat r = math::EulerToQuat(eulerDegrees);
  // Multiplying on the right turns about the node's own axes, on the left about the world axes.
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * r);
  else
    SetRotation(r * Rotation());
}
void NodeTransform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  const Quat r = math::RotationAbout(degrees, axis);
  // Turns the offset from the pivot: with the pivot at x = 1 and the node at x = 3, half a turn
  // about Y moves it to x = -1.
  SetPosition(point + r * (Position() - point));
  SetRotation(r * Rotation());
}
void NodeTransform::LookAt(const Vec3& target, const Vec3& worldUp) {
  const Vec3 d = target - Position();
  // A target at the node's own position gives no direction to face, so the rotation is kept.
  if (glm::length(d) < 1e-7f) return;
  SetRotation(math::FacingRotation(d, worldUp));
}

NodeTransform* NodeTransform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

NodeTransform* NodeTransform::Find(std::string_view path) const {
  const NodeTransform* node = this;
  while (!path.empty()) {
    // Each round takes one name and searches only direct children; the first match wins among
    // equal names. For "a/b" it finds "a", cuts the path to "b", then searches the children of
    // "a". An empty path returns this node.
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const NodeTransform* next = nullptr;
    for (NodeTransform* c : node->children_) {
      if (c->Object().Name() == name) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    node = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<NodeTransform*>(node);
}

int NodeTransform::ChildIndex() const {
  if (parent_ == nullptr) {
    if (Scene* s = owner_->GetScene()) {
      const auto roots = s->RootObjects();
      for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i] == owner_) return static_cast<int>(i);
    }
    // A root without a scene, or not in its list, reports 0.
    return 0;
  }
  const auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void NodeTransform::SetChildIndex(int index) {
  if (parent_ == nullptr) return;
  auto& sib = parent_->children_;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  // Clamped after the erase, when the list is one shorter: of three siblings, index 5 becomes 2,
  // which is the last place.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

bool NodeTransform::IsChildOf(const NodeTransform& other) const {
  // Starts at the node itself, so a node counts as its own child; SetParent() relies on this to
  // refuse a node as its own parent.
  for (const NodeTransform* p = this; p != nullptr; p = p->parent_)
    if (p == &other) return true;
  return false;
}

NodeTransform& NodeTransform::Root() {
  NodeTransform* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

// Only unlinks the node; its local pose and cached matrix stay as they were.
void NodeTransform::Detach() {
  if (parent_ != nullptr) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
  }
}

void NodeTransform::SetParent(NodeTransform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (!ENGINE_CHECK(parent == nullptr || !parent->IsChildOf(*this), "NodeTransform::SetParent(): '", owner_->Name(),
                    "' cannot become a child of its own descendant '", parent->Object().Name(), "'"))
    return;
  if (!ENGINE_CHECK(parent == nullptr || parent->Object().IsTemplate() == owner_->IsTemplate(),
                    "NodeTransform::SetParent(): '", owner_->Name(), "' cannot move between a template and a scene"))
    return;
  // The world values depend on the current parent, so they must be read before the move.
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = WorldScale();
  const bool wasActive = owner_->ActiveInTree();

  owner_->GetRuntime().ReparentObject(*owner_, parent);

  if (worldPositionStays) {
    if (parent != nullptr) {
      const Vec3 ps = parent->WorldScale();
      // A zero parent scale is replaced by 1 to avoid dividing by zero. Otherwise a world scale of
      // 6 under a parent of 2 becomes a local 3.
      const Vec3 safe{ps.x != 0 ? ps.x : 1.0f, ps.y != 0 ? ps.y : 1.0f, ps.z != 0 ? ps.z : 1.0f};
      SetLocalPose(parent->PointToLocal(worldPos), glm::inverse(parent->Rotation()) * worldRot, worldScale / safe);
    } else {
      SetLocalPose(worldPos, worldRot, worldScale);
    }
  } else {
    // The local pose is kept, but the new parent changes the world matrix, so the subtree's caches
    // must go.
    worldDirty_ = false;
    MarkDirty();
  }

  const bool nowActive = owner_->ActiveInTree();
  // Sent only on a real change, such as an active object moved under an inactive parent.
  if (wasActive != nowActive) owner_->GetRuntime().OnHierarchyActiveChanged(*owner_, nowActive);
}

}  // namespace engine
