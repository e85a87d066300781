#include "game/fluid/rivo_object.h"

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

void RivoObject::Remember() {
  const engine::NodeTransform& t = Transform();
  expectedRadius = VX::Common::VxHelper::UniformScale(t.WorldScale()) * settings.radius;
  expectedMatrix = t.LocalToWorldMatrix();
  expectedPosition = t.PointToWorld(settings.center);
}

void RivoObject::OnEnable() {
  dirty = false;
  Remember();
  RivoSimulation::DirtyGroundAll(GetRuntime(), expectedPosition, expectedRadius);
}

void RivoObject::OnDisable() { RivoSimulation::DirtyGroundAll(GetRuntime(), expectedPosition, expectedRadius); }

void RivoObject::OnFrame() {
  const engine::NodeTransform& t = Transform();
  const float w = VX::Common::VxHelper::UniformScale(t.WorldScale()) * settings.radius;
  const engine::Mat4& m = t.LocalToWorldMatrix();
  const engine::Vec3 p = t.PointToWorld(settings.center);
  if (!dirty && w == expectedRadius && SameMatrix(m, expectedMatrix) && Distance2(p, expectedPosition) < 1e-10f) {
    return;
  }
  RivoSimulation::DirtyGroundAll(GetRuntime(), expectedPosition, expectedRadius);
  expectedRadius = w;
  expectedPosition = p;
  expectedMatrix = m;
  RivoSimulation::DirtyGroundAll(GetRuntime(), p, w);
  dirty = false;
}

}  // namespace RIVO
