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
  return {sim.HandleAs<RivoSimulation>(), grid.WorldToLocalMatrix() * t.LocalToWorldMatrix(),
          grid.PointToLocal(t.PointToWorld(settings.center)), worldRadius};
}

void RivoObject::Mark(RivoSimulation& sim, const Seen& area) {
  sim.DirtyGround(sim.Transform().PointToWorld(area.position), area.radius);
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
    if (!dirty && now.radius == before->radius && SameMatrix(now.matrix, before->matrix) &&
        Distance2(now.position, before->position) < 1e-10f)
      continue;
    Mark(*sim, *before);
    *before = now;
    Mark(*sim, now);
  }
  dirty = false;
}

}  // namespace RIVO
