/*
 * Measures the liquid inside a flat rectangle and reports its total depth, volume and deepest
 * point. OnFrame decides when a check is due, CheckNow turns the rectangle into a pixel rectangle,
 * a shape matrix and a plane and sends one request, and HandleSamples reduces the answer to totals
 * and positions before raising OnSampled. A pending reader blocks further requests, so at most one
 * is under way per area. The two adapters at the end listen to an area on their own object and
 * pass parts of its result on as events.
 */
#include "game/fluid_view/rivo_sample_area.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {

using VX::Common::VxHelper;

RivoSimulation* RivoSampleArea::Simulation() const { return settings.simulation.Get(); }

void RivoSampleArea::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

engine::Event<RivoSampleArea&>& RivoSampleArea::OnSampled() {
  if (!onSampled) onSampled = std::make_unique<engine::Event<RivoSampleArea&>>();
  return *onSampled;
}

void RivoSampleArea::OnFrame() {
  if (settings.check == CheckType::Continuously) {
    counter += Time().DeltaTime();
    // The flag outlives this frame: if CheckNow cannot send a request, it is tried again every
    // frame until one is accepted.
    if (counter >= settings.checkInterval) primed = true;
  }
  if (primed) CheckNow();
}

engine::Bounds RivoSampleArea::CalculateLocalBounds() const {
  // The rectangle lies flat at local height 0. With size.x = 4 it spans x from -2 to 2 when
  // centred, otherwise from 0 to 4, so the object's origin is then a corner.
  const engine::Vec3 c = settings.center ? engine::Vec3(0.0f) : engine::Vec3(settings.size.x * 0.5f, 0.0f, settings.size.z * 0.5f);
  return engine::Bounds{c, engine::Vec3(settings.size.x * 0.5f, 0.0f, settings.size.z * 0.5f)};
}

void RivoSampleArea::CheckNow() {
  // The request under way must answer first, because HandleSamples relies on the readerPixels
  // stored with it.
  if (reader) return;
  const engine::NodeTransform& t = Transform();
  RivoSimulation* sim = RivoSimulation::FindSimulation(GetRuntime(), t.Position(), settings.simulation.Get());
  if (sim == nullptr || !sim->Activated()) return;
  const engine::Bounds local = CalculateLocalBounds();
  const engine::Bounds world = RivoCommon::CalculateWorldBounds(t.LocalToWorldMatrix(), local);
  const engine::IntRect rect = sim->CalculatePixelRect(world);
  if (rect.Empty()) return;

  const engine::Vec3 localMin = local.Min();
  // Read from right to left: world to local, shift the minimum corner to 0, divide by the size.
  // The rectangle thus maps to 0..1 in x and z: centred with size.x = 4, local x = 1 becomes 3 and
  // then 0.75.
  const engine::Mat4 shapeMatrix =
      glm::scale(engine::Mat4(1.0f), engine::Vec3(VxHelper::Divide(1.0f, settings.size.x), 1.0f, VxHelper::Divide(1.0f, settings.size.z))) *
      glm::translate(engine::Mat4(1.0f), engine::Vec3(-localMin.x, 0.0f, -localMin.z)) * t.WorldToLocalMatrix();
  const engine::Vec3 normal = t.Up();
  // Plane equation of the area: the dot product with (point, 1) is the signed distance along the
  // area's up axis. For an upright area at height 3, w is -3 and a point at height 5 gives 2.
  const engine::Vec4 plane(normal, -glm::dot(normal, t.Position()));

  RivoReader* request =
      RivoReader::SampleFluidArea(sim, rect, settings.shape, settings.shapeChannel, shapeMatrix, plane, static_cast<ISampleHandler*>(this));
  // Refused (no room in this step's batch): stay primed and ask again next frame.
  if (request == nullptr) return;
  primed = false;
  // Keeping the remainder holds the rhythm when a frame overshoots: interval 0.5 and counter 0.6
  // leave 0.1. Without a positive interval the counter restarts at 0.
  counter = settings.checkInterval > 0.0f ? VxHelper::Mod(counter, settings.checkInterval) : 0.0f;
  reader = request;
  // Kept from the time of the request, since the object may have moved before the answer arrives.
  readerPixels = rect;
}

void RivoSampleArea::HandleSamples(RivoSimulation& sim, const std::vector<engine::Color>& samples) {
  // Released before the event below, so a listener may call CheckNow again at once.
  reader = {};
  totalFluidDepth = 0.0f;
  deepestFluidDepth = 0.0f;
  float ground = 0.0f;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const engine::Color& c = samples[i];
    // Each entry sums up one pixel column of the rectangle: r is its summed depth, g its greatest
    // depth, b the row of that depth and a the ground there. Only x needs the rectangle's offset;
    // the row is used as delivered.
    totalFluidDepth += c.r;
    if (c.g > deepestFluidDepth) {
      deepestFluidDepth = c.g;
      deepestColumn = engine::IVec2(static_cast<int>(i) + readerPixels.x, static_cast<int>(c.b));
      ground = c.a;
    }
  }
  const engine::Vec4 p = sim.GetPixelToWorldMatrix() *
                         engine::Vec4(static_cast<float>(deepestColumn.x), static_cast<float>(deepestColumn.y), 0, 1);
  deepestGroundPosition = engine::Vec3(p.x, ground, p.z);
  deepestFluidPosition = engine::Vec3(p.x, ground + deepestFluidDepth, p.z);
  const engine::Vec3 sep = sim.ColumnSeparation();
  // Each depth stands on a cell of sep.x by sep.z, so a total depth of 20 on cells of 0.5 by 0.5
  // makes a volume of 5.
  totalFluidVolume = totalFluidDepth * sep.x * sep.z;
  sampled = true;
  if (onSampled) onSampled->Invoke(*this);
}

RivoSampleArea& RivoSampleArea::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoSampleArea& RivoSampleArea::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                       const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                       const engine::Vec3& localScale) {
  engine::SceneObject& object =
      VxHelper::CreateSceneObject(runtime, "Sample Area", layer, parent, localPosition, localRotation, localScale);
  return object.AddComponent<RivoSampleArea>();
}

// --- adapters ----------------------------------------------------------------------------

engine::Event<const engine::Vec3&>& RivoSampleAreaDeepest::OnDeepestGroundPosition() {
  if (!onDeepestGroundPosition) onDeepestGroundPosition = std::make_unique<engine::Event<const engine::Vec3&>>();
  return *onDeepestGroundPosition;
}

engine::Event<const engine::Vec3&>& RivoSampleAreaDeepest::OnDeepestSurfacePosition() {
  if (!onDeepestSurfacePosition) onDeepestSurfacePosition = std::make_unique<engine::Event<const engine::Vec3&>>();
  return *onDeepestSurfacePosition;
}

void RivoSampleAreaDeepest::OnEnable() {
  RivoSampleArea* area = GetComponent<RivoSampleArea>();
  if (area == nullptr) return;
  cachedSampleArea = area->HandleAs<RivoSampleArea>();
  const auto self = HandleAs<RivoSampleAreaDeepest>();
  // The listener holds a handle instead of a raw pointer, so a call after this component is gone
  // does nothing.
  listener = area->OnSampled().AddListener([self](RivoSampleArea& a) {
    if (RivoSampleAreaDeepest* d = self.Get()) d->HandleSampled(a);
  });
}

void RivoSampleAreaDeepest::OnDisable() {
  // The area may have been destroyed first; its handle then yields null and there is nothing to
  // unsubscribe from.
  if (RivoSampleArea* area = cachedSampleArea.Get()) area->OnSampled().RemoveListener(listener);
  listener = 0;
}

void RivoSampleAreaDeepest::HandleSampled(RivoSampleArea& sampleArea) {
  if (onDeepestGroundPosition) onDeepestGroundPosition->Invoke(sampleArea.DeepestGroundPosition());
  if (onDeepestSurfacePosition) onDeepestSurfacePosition->Invoke(sampleArea.DeepestFluidPosition());
}

engine::Event<float>& RivoSampleAreaVolume::OnVolume() {
  if (!onVolume) onVolume = std::make_unique<engine::Event<float>>();
  return *onVolume;
}

void RivoSampleAreaVolume::OnEnable() {
  RivoSampleArea* area = GetComponent<RivoSampleArea>();
  if (area == nullptr) return;
  cachedSampleArea = area->HandleAs<RivoSampleArea>();
  const auto self = HandleAs<RivoSampleAreaVolume>();
  listener = area->OnSampled().AddListener([self](RivoSampleArea& a) {
    if (RivoSampleAreaVolume* v = self.Get()) v->HandleSampled(a);
  });
}

void RivoSampleAreaVolume::OnDisable() {
  if (RivoSampleArea* area = cachedSampleArea.Get()) area->OnSampled().RemoveListener(listener);
  listener = 0;
}

void RivoSampleAreaVolume::HandleSampled(RivoSampleArea& sampleArea) {
  // Passes on each result of the area, a volume of 0 included.
  if (onVolume) onVolume->Invoke(sampleArea.TotalFluidVolume());
}

}  // namespace RIVO
