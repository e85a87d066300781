#include "game/fluid/rivo_object.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

float Distance2(const engine::Vec3& a, const engine::Vec3& b) {
  const engine::Vec3 d = a - b;
  return glm::dot(d, d);
}

bool SameMatrix(const engine::Mat4& a, const engine::Mat4& b) {
  for (int c = 0; c < 4; ++c) {
    const engine::Vec4 d = a[c] - b[c];
    if (!(glm::dot(d, d) < 1e-10f)) return false;
  }
  return true;
}

/// The product of the local matrices from just below `ancestor` down to `node` (null ancestor:
/// up to the root, the world matrix).
engine::Mat4 MatrixBelow(const engine::NodeTransform* ancestor, const engine::NodeTransform& node) {
  engine::Mat4 m(1.0f);
  for (const engine::NodeTransform* t = &node; t != nullptr && t != ancestor; t = t->Parent()) m = t->LocalMatrix() * m;
  return m;
}

/// The nearest node that both are under (or are), or null.
const engine::NodeTransform* CommonAncestor(const engine::NodeTransform& a, const engine::NodeTransform& b) {
  for (const engine::NodeTransform* x = &a; x != nullptr; x = x->Parent())
    for (const engine::NodeTransform* y = &b; y != nullptr; y = y->Parent())
      if (x == y) return x;
  return nullptr;
}

}  // namespace

void RivoObject::SetCenter(const engine::Vec3& value) {
  if (Distance2(settings.center, value) >= 1e-10f) dirty = true;
  settings.center = value;
}

void RivoObject::SetRadius(float value) {
  if (value != settings.radius) dirty = true;
  settings.radius = value;
}

RivoObject::Seen RivoObject::Measure(const RivoSimulation& sim, float worldRadius) const {
  const engine::NodeTransform& t = Transform();
  const engine::NodeTransform& grid = sim.Transform();
  // Through the nodes below the one both hang from (the stand), so that its turns never enter
  // the numbers: while nothing below it moves, the pose comes out the same to the last bit.
  const engine::NodeTransform* shared = CommonAncestor(t, grid);
  const engine::Mat4 m = glm::inverse(MatrixBelow(shared, grid)) * MatrixBelow(shared, t);
  return {sim.HandleAs<RivoSimulation>(), m, engine::Vec3(m * engine::Vec4(settings.center, 1.0f)), settings.radius,
          worldRadius};
}

void RivoObject::Mark(RivoSimulation& sim, const Seen& area) {
  sim.DirtyGround(sim.Transform().PointToWorld(area.position), area.worldRadius);
}

void RivoObject::OnEnable() {
  dirty = false;
  seen.clear();
  const float w = VX::Common::VxHelper::UniformScale(Transform().WorldScale()) * settings.radius;
  for (RivoSimulation* sim : RivoSimulation::Instances(GetRuntime())) {
    if (!sim->Activated()) continue;
    seen.push_back(Measure(*sim, w));
    Mark(*sim, seen.back());
  }
}

void RivoObject::OnDisable() {
  for (const Seen& area : seen)
    if (RivoSimulation* sim = area.simulation.Get(); sim != nullptr && sim->Activated()) Mark(*sim, area);
  seen.clear();
}

void RivoObject::OnFrame() {
  std::erase_if(seen, [](const Seen& s) { return s.simulation.Get() == nullptr; });
  const float w = VX::Common::VxHelper::UniformScale(Transform().WorldScale()) * settings.radius;
  for (RivoSimulation* sim : RivoSimulation::Instances(GetRuntime())) {
    if (!sim->Activated()) continue;
    const Seen now = Measure(*sim, w);
    auto before = std::find_if(seen.begin(), seen.end(), [sim](const Seen& s) { return s.simulation.Get() == sim; });
    if (before == seen.end()) {
      // Activated since: its start-up captured the ground under the object already.
      seen.push_back(now);
      if (dirty) Mark(*sim, now);
      continue;
    }
    // The radius is compared as set: a change of scale shows in the matrix, and the world scale
    // of a turning node wobbles in its last bits.
    if (!dirty && now.localRadius == before->localRadius && SameMatrix(now.matrix, before->matrix) &&
        Distance2(now.position, before->position) < 1e-10f)
      continue;
    Mark(*sim, *before);
    *before = now;
    Mark(*sim, now);
  }
  dirty = false;
}

}  // namespace RIVO
