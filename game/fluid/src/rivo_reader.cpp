#include "game/fluid/rivo_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "engine/core/check.h"
#include "engine/core/component.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/gfx/device.h"
#include "engine/gfx/mesh.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {

using engine::gfx::GraphicsDevice;
using engine::gfx::RenderTarget;
using VX::Common::VxHelper;

namespace {

constexpr engine::gfx::RenderTargetDesc kBufferDesc{.width = RivoReader::BUFFER_WIDTH,
                                                    .height = RivoReader::BUFFER_DEPTH,
                                                    .format = engine::gfx::TextureFormat::RGBA32F,
                                                    .depth = engine::gfx::DepthFormat::None,
                                                    .filter = engine::gfx::FilterMode::Point};

}  // namespace

namespace detail {

// The batch state of one runtime: a service of it, made on first use, gone with it.
struct ReaderState {
  explicit ReaderState(engine::Runtime* rt) : runtime(rt) {}
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;
  ~ReaderState();

  // Null only for the detached state of static calls made without any runtime.
  engine::Runtime* runtime;
  // The device the buffers were made on; they go with it.
  std::weak_ptr<GraphicsDevice> device;

  // Requests are never freed (a deque keeps their addresses), only recycled through pool.
  std::deque<RivoReader> store;
  std::vector<RivoReader*> pool;
  std::vector<RivoReader*> addedReaders;
  std::vector<RivoReader*> waitingReaders;

  RenderTarget addedBuffer;
  // The batch in flight is read straight from addedBuffer; its rows are copied into
  // sampleBuffer only when a new request is about to draw over them before the result arrived
  // (the copy is what the synchronous fallback reads then). batchInAdded: not copied yet.
  RenderTarget sampleBuffer;
  bool batchInAdded = false;
  engine::IVec2 sampleSize{RivoReader::BUFFER_WIDTH, RivoReader::BUFFER_DEPTH};
  int index = 0;
  int reservedTexels = 0;
  bool warnedFull = false;

  engine::gfx::CpuTexture readBuffer;
  std::vector<engine::Color> tempColors;

  engine::gfx::ReadbackId request = 0;
  bool requestSent = false;
  bool received = false;
  bool receivedOk = false;
  engine::gfx::CpuTexture receivedTexels;

  engine::gfx::Material* activeMaterial = nullptr;
  // Point lists of 2^k vertices (k = index), made on first use: a request of n texels draws
  // the smallest that holds n, so few sizes ever exist.
  std::array<std::unique_ptr<engine::gfx::Mesh>, 17> texelMeshes;

  // Read-back callbacks compare it with the value they captured; Reset moves it on.
  std::uint64_t epoch = 1;
  bool forceSynchronous = false;
  float stepLength = 0.02f;
  std::uint64_t refused = 0;
  std::uint64_t batches = 0;

  GraphicsDevice* Device() const { return runtime != nullptr ? VxHelper::Device(*runtime) : nullptr; }
  // The device the buffers live on, when it is still the runtime's.
  GraphicsDevice* SameDevice() const {
    std::shared_ptr<GraphicsDevice> d = device.lock();
    return d && d.get() == Device() ? d.get() : nullptr;
  }
};

ReaderState::~ReaderState() {
  // The device usually outlives the runtime's liquid services; when it went first its
  // targets went with it.
  std::shared_ptr<GraphicsDevice> d = device.lock();
  if (!d) return;
  if (request != 0) d->Readback().Cancel(request);
  if (addedBuffer) d->DestroyRenderTarget(addedBuffer);
  if (sampleBuffer) d->Pool().Release(sampleBuffer);
}

}  // namespace detail

using detail::ReaderState;

namespace {

ReaderState& StateOf(engine::Runtime& runtime) {
  if (ReaderState* s = runtime.Services().Find<ReaderState>()) return *s;
  return runtime.Services().Emplace<ReaderState>(&runtime);
}

// The state of the current runtime for a static call without a simulation; a detached one
// (no device: nothing is drawn or delivered) when there is no runtime at all.
ReaderState& S(const char* caller) {
  if (engine::Runtime* runtime = CurrentRuntime(caller)) return StateOf(*runtime);
  static ReaderState detached(nullptr);
  return detached;
}

void DropAll(ReaderState& s) {
  for (RivoReader* r : s.addedReaders) s.pool.push_back(r);
  for (RivoReader* r : s.waitingReaders) s.pool.push_back(r);
  s.addedReaders.clear();
  s.waitingReaders.clear();
  s.index = 0;
  s.reservedTexels = 0;
  s.warnedFull = false;
  s.request = 0;
  s.requestSent = false;
  s.received = false;
  s.receivedTexels = {};
  s.batchInAdded = false;
  ++s.epoch;
}

// Targets of an older device are gone with it: forget them and every request drawn there.
void FollowDevice(ReaderState& s) {
  std::shared_ptr<GraphicsDevice> now =
      s.runtime != nullptr ? s.runtime->Services().Shared<GraphicsDevice>() : nullptr;
  if (!s.device.owner_before(now) && !now.owner_before(s.device)) return;
  s.device = now;
  s.addedBuffer = {};
  s.sampleBuffer = {};
  DropAll(s);
  for (RivoReader* r : s.pool) r->Pixels.clear();
}

bool EnsureAddedBuffer(ReaderState& s, GraphicsDevice& device) {
  if (s.addedBuffer && device.IsValid(s.addedBuffer)) return true;
  auto target = device.CreateRenderTarget(kBufferDesc, "RivoReader addedBuffer");
  if (!target) {
    engine::Log::Error("RIVO: RivoReader: cannot create the read-back buffer: " + target.Error());
    return false;
  }
  s.addedBuffer = target.Value();
  return true;
}

int FreeTexelsOf(const ReaderState& s) { return RivoReader::CAPACITY - s.index - s.reservedTexels; }

// Room for `texels` more, counting what `reader` itself holds in reserve. Says so once per
// batch when the batch is full: the caller gets a refusal and may ask again next step.
bool HasRoom(ReaderState& s, int texels, const RivoReader* reader) {
  const int room = FreeTexelsOf(s) + (reader != nullptr ? reader->ReservedTexels() : 0);
  if (texels <= room) return true;
  ++s.refused;
  if (!s.warnedFull) {
    s.warnedFull = true;
    engine::Log::Warning("RIVO: RivoReader: batch full (" + std::to_string(s.index) + " of " +
                         std::to_string(RivoReader::CAPACITY) + " texels used, " + std::to_string(s.reservedTexels) +
                         " reserved); refused a request of " + std::to_string(texels) + " texels");
  }
  return false;
}

// The state of simulation's runtime, brought up to its device; null when the request cannot be
// served (no simulation, not activated, no handler, no device).
ReaderState* UsableState(RivoSimulation* simulation, const ISampleHandler* handler) {
  if (simulation == nullptr) return nullptr;
  ReaderState& s = StateOf(simulation->GetRuntime());
  FollowDevice(s);
  if (!simulation->Activated() || handler == nullptr || s.Device() == nullptr) return nullptr;
  return &s;
}

engine::gfx::Material* LoadPoint(ReaderState& s) {
  return s.runtime != nullptr ? PassMaterial(*s.runtime, "RIVO/Reader_Sample", "Reader_Sample") : nullptr;
}
engine::gfx::Material* LoadArea(ReaderState& s) {
  return s.runtime != nullptr ? PassMaterial(*s.runtime, "RIVO/Reader_SampleArea", "Reader_SampleArea") : nullptr;
}

engine::Vec4 MaskF(const RivoSimulation& simulation) {
  switch (simulation.CustomData()) {
    case CustomDataType::None: return {1, 0, 0, 0};
    case CustomDataType::One: return {1, 1, 0, 0};
    case CustomDataType::Three: return {1, 1, 1, 1};
  }
  return {1, 1, 1, 1};
}

// Passes that write a whole request in one draw of points (see the shaders).
constexpr int kPointPass = 5;      // "RIVO/Reader_Sample" Point
constexpr int kPointCopyPass = 6;  // "RIVO/Reader_Sample" Copy
constexpr int kAreaDepthPass = 2;  // "RIVO/Reader_SampleArea" DepthColumns
constexpr int kAreaShapePass = 3;  // "RIVO/Reader_SampleArea" ShapeColumns

// Points 0..n-1 (a_uv0.x = k) for a mesh of at least `count` vertices.
const engine::gfx::Mesh& TexelMesh(ReaderState& s, int count) {
  const unsigned size = std::bit_ceil(static_cast<unsigned>(std::max(count, 1)));
  const auto slot = static_cast<std::size_t>(std::countr_zero(size));
  std::unique_ptr<engine::gfx::Mesh>& mesh = s.texelMeshes[slot];
  if (!mesh) {
    mesh = std::make_unique<engine::gfx::Mesh>();
    mesh->SetName("RivoReader texels");
    std::vector<engine::Vec3> positions(size, engine::Vec3(0.0f));
    std::vector<engine::Vec2> uvs(size);
    std::vector<std::uint32_t> indices(size);
    for (unsigned k = 0; k < size; ++k) {
      uvs[k] = engine::Vec2(float(k), 0.0f);
      indices[k] = k;
    }
    mesh->SetVertices(positions);
    mesh->SetUVs(0, uvs);
    mesh->SetIndexFormat(size >= 65536u ? engine::gfx::IndexFormat::UInt32 : engine::gfx::IndexFormat::UInt16);
    mesh->SetIndices(indices, 0, engine::gfx::Topology::Points, false);
  }
  return *mesh;
}

// Draws pass of material as `count` points onto the texels first.. of the buffer (row-major).
void DrawTexels(ReaderState& s, engine::gfx::Material& material, int pass, int first, int count) {
  GraphicsDevice* device = s.Device();
  if (device == nullptr) return;
  material.SetFloat("_ReaderFirstTexel", float(first));
  material.SetFloat("_ReaderTexelCount", float(count));
  device->DrawMeshImmediate(TexelMesh(s, count), engine::Mat4(1.0f), material, pass);
}

// Before a draw into addedBuffer: copies the rows of the batch in flight that are still only
// there. If no copy can be made the fallback has nothing to read (it delivers zeros).
void PreserveBatchInFlight(ReaderState& s, GraphicsDevice& device) {
  if (!s.batchInAdded) return;
  s.batchInAdded = false;
  // The pool matches every field of the descriptor (see VxRenderTextureManager).
  s.sampleBuffer = device.Pool().Get(kBufferDesc, "RivoReader");
  if (!s.sampleBuffer) return;
  engine::gfx::Material* copy = LoadPoint(s);
  if (copy == nullptr) {
    device.CopyTarget(s.addedBuffer, s.sampleBuffer);
    return;
  }
  device.PushActive(s.sampleBuffer);
  device.SetViewport(engine::IntRect{0, 0, s.sampleSize.x, s.sampleSize.y});
  device.DrawFullScreen(*copy, kPointCopyPass, engine::gfx::TextureBinding{.target = s.addedBuffer},
                        "RivoReader copy");
  device.PopActive();
}

void ReleaseSampleBuffer(ReaderState& s) {
  if (!s.sampleBuffer) return;
  if (GraphicsDevice* device = s.Device()) device->Pool().Release(s.sampleBuffer);
  s.sampleBuffer = {};
}

void BeginPoints(ReaderState& s, const RivoSimulation& simulation) {
  GraphicsDevice* device = s.Device();
  if (device == nullptr || !EnsureAddedBuffer(s, *device)) return;
  PreserveBatchInFlight(s, *device);
  device->PushActive(s.addedBuffer);
  s.activeMaterial = LoadPoint(s);
  if (s.activeMaterial == nullptr) return;
  simulation.SetVariables(*s.activeMaterial);
  s.activeMaterial->SetVector("_ReaderMaskF", MaskF(simulation));
  s.activeMaterial->SetFloat("_ReaderStepLength", s.stepLength);
}

void BeginAreas(ReaderState& s, const RivoSimulation& simulation) {
  GraphicsDevice* device = s.Device();
  if (device == nullptr || !EnsureAddedBuffer(s, *device)) return;
  PreserveBatchInFlight(s, *device);
  device->PushActive(s.addedBuffer);
  s.activeMaterial = LoadArea(s);
  if (s.activeMaterial == nullptr) return;
  simulation.SetVariables(*s.activeMaterial);
}

void EndDraws(ReaderState& s) {
  if (GraphicsDevice* device = s.Device(); s.addedBuffer && device != nullptr) device->PopActive();
  s.activeMaterial = nullptr;
}

}  // namespace

// --- RivoReaderRef -----------------------------------------------------------------------

RivoReaderRef::RivoReaderRef(RivoReader* request)
    : request_(request), serial_(request != nullptr ? request->Serial() : 0) {}

RivoReader* RivoReaderRef::Get() const {
  if (request_ == nullptr || request_->serial_ != serial_ || request_->state_ == RivoReader::State::Free) return nullptr;
  return request_;
}

// --- one request ---------------------------------------------------------------------------

RivoSimulation* RivoReader::Simulation() const { return simulationRef_.Get(); }

ISampleHandler* RivoReader::Handler() const {
  if (handler_ == nullptr || handlerAlive_.expired()) return nullptr;
  if (handlerIsComponent_ && !handlerComponent_) return nullptr;
  return handler_;
}

void RivoReader::AllocatePixel() {
  if (!ENGINE_CHECK(owner_ != nullptr, "RivoReader::AllocatePixel(): the request was not started (InitStart)")) return;
  ReaderState& s = *owner_;
  if (!ENGINE_CHECK(s.index < CAPACITY, "RivoReader::AllocatePixel(): the batch is full (the public requests check "
                                        "room first; only a direct caller of the building blocks gets here)")) {
    return;
  }
  Pixels.emplace_back(s.index % BUFFER_WIDTH, s.index / BUFFER_WIDTH);
  ++s.index;
}

void RivoReader::Complete(const std::vector<engine::Color>& colors) {
  ISampleHandler* handler = Handler();
  RivoSimulation* simulation = Simulation();
  Pixels.clear();
  handler_ = nullptr;
  handlerAlive_.reset();
  handlerComponent_ = {};
  simulationRef_ = {};
  reserved_ = 0;
  state_ = State::Free;
  ++serial_;
  owner_->pool.push_back(this);
  if (handler == nullptr || simulation == nullptr) return;
  // The handler is the requester's code: a throw is logged and the rest of the batch is delivered.
  engine::GuardedCall([&] { handler->HandleSamples(*simulation, colors); },
                      [&] { return "RivoReader: read-back handler for '" + simulation->Object().Name() + "'"; });
}

// --- static interface ----------------------------------------------------------------------

bool RivoReader::Ready(engine::Runtime& runtime) {
  ReaderState& s = StateOf(runtime);
  FollowDevice(s);
  return s.waitingReaders.empty();
}

bool RivoReader::Ready() {
  ReaderState& s = S("RivoReader::Ready()");
  FollowDevice(s);
  return s.waitingReaders.empty();
}

RenderTarget RivoReader::AddedBuffer() {
  ReaderState& s = S("RivoReader::AddedBuffer()");
  FollowDevice(s);
  return s.addedBuffer;
}

int RivoReader::FreeTexels() { return FreeTexelsOf(S("RivoReader::FreeTexels()")); }
int RivoReader::AddedCount() { return static_cast<int>(S("RivoReader::AddedCount()").addedReaders.size()); }
int RivoReader::WaitingCount() { return static_cast<int>(S("RivoReader::WaitingCount()").waitingReaders.size()); }
std::uint64_t RivoReader::RefusedCount() { return S("RivoReader::RefusedCount()").refused; }
std::uint64_t RivoReader::BatchCount() { return S("RivoReader::BatchCount()").batches; }
void RivoReader::SetForceSynchronous(bool synchronous) {
  S("RivoReader::SetForceSynchronous()").forceSynchronous = synchronous;
}
void RivoReader::SetStepLength(float seconds) {
  if (!ENGINE_CHECK(seconds > 0.0f, "RivoReader::SetStepLength(): ", seconds, " s is not a step length")) return;
  S("RivoReader::SetStepLength()").stepLength = seconds;
}

void RivoReader::Reset() {
  ReaderState& s = S("RivoReader::Reset()");
  if (GraphicsDevice* device = s.SameDevice()) {
    if (s.request != 0) device->Readback().Cancel(s.request);
    if (s.addedBuffer) device->DestroyRenderTarget(s.addedBuffer);
    if (s.sampleBuffer) device->Pool().Release(s.sampleBuffer);
  }
  s.addedBuffer = {};
  s.sampleBuffer = {};
  DropAll(s);
  for (RivoReader* r : s.pool) {
    r->Pixels.clear();
    r->state_ = State::Free;
    r->handler_ = nullptr;
    r->handlerAlive_.reset();
    r->handlerComponent_ = {};
    r->simulationRef_ = {};
    r->reserved_ = 0;
    ++r->serial_;
  }
  s.refused = 0;
  s.batches = 0;
  s.forceSynchronous = false;
  s.stepLength = 0.02f;
  s.device = s.runtime != nullptr ? s.runtime->Services().Shared<GraphicsDevice>() : nullptr;
}

namespace {

RivoReader* Start(ReaderState& s) {
  RivoReader* r = nullptr;
  if (!s.pool.empty()) {
    r = s.pool.back();
    s.pool.pop_back();
  } else {
    r = &s.store.emplace_back();
  }
  s.addedReaders.push_back(r);
  return r;
}

}  // namespace

RivoReader* RivoReader::InitStart(RivoSimulation& simulation, ISampleHandler& handler) {
  ReaderState& s = StateOf(simulation.GetRuntime());
  FollowDevice(s);
  RivoReader* r = Start(s);
  r->owner_ = &s;
  r->Pixels.clear();
  r->simulationRef_ = simulation.HandleAs<RivoSimulation>();
  r->handler_ = &handler;
  r->handlerAlive_ = handler.aliveToken_;
  if (auto* component = dynamic_cast<engine::Component*>(&handler)) {
    r->handlerComponent_ = component->Handle();
    r->handlerIsComponent_ = true;
  } else {
    r->handlerComponent_ = {};
    r->handlerIsComponent_ = false;
  }
  r->reserved_ = 0;
  r->state_ = State::Collecting;
  ++r->serial_;
  return r;
}

void RivoReader::BeginSamples(const RivoSimulation& simulation) {
  BeginPoints(StateOf(simulation.GetRuntime()), simulation);
}

void RivoReader::AddSample(RivoReader& reader, int pass) {
  if (!ENGINE_CHECK(reader.owner_ != nullptr, "RivoReader::AddSample(): the request was not started (InitStart)")) return;
  ReaderState& s = *reader.owner_;
  reader.AllocatePixel();
  if (s.activeMaterial == nullptr || reader.Pixels.empty()) return;
  const engine::IVec2 texel = reader.Pixels.back();
  s.activeMaterial->SetVector("_ReaderBufferPixel", engine::Vec4(float(texel.x), float(texel.y), 0, 0));
  RivoCommon::Draw(*s.activeMaterial, pass);
}

void RivoReader::EndSamples() { EndDraws(S("RivoReader::EndSamples()")); }

void RivoReader::BeginAreaSamples(const RivoSimulation& simulation) {
  BeginAreas(StateOf(simulation.GetRuntime()), simulation);
}

void RivoReader::AddAreaSample(RivoReader& reader, int pass, int x) {
  if (!ENGINE_CHECK(reader.owner_ != nullptr, "RivoReader::AddAreaSample(): the request was not started (InitStart)")) {
    return;
  }
  ReaderState& s = *reader.owner_;
  reader.AllocatePixel();
  if (s.activeMaterial == nullptr || reader.Pixels.empty()) return;
  const engine::IVec2 texel = reader.Pixels.back();
  s.activeMaterial->SetVector("_ReaderPixel", engine::Vec4(float(x), 0, 0, 0));
  s.activeMaterial->SetVector("_ReaderBufferPixel", engine::Vec4(float(texel.x), float(texel.y), 0, 0));
  RivoCommon::Draw(*s.activeMaterial, pass);
}

void RivoReader::EndAreaSamples() { EndSamples(); }

bool RivoReader::SampleFluid(RivoSimulation* simulation, const engine::Vec3& worldPosition, ISampleHandler* handler) {
  ReaderState* state = UsableState(simulation, handler);
  if (state == nullptr) return false;
  ReaderState& s = *state;
  if (!HasRoom(s, POINT_TEXELS, nullptr)) return false;
  BeginPoints(s, *simulation);
  RivoReader* r = InitStart(*simulation, *handler);
  const engine::Vec4 p = simulation->GetWorldToPixelMatrix() * engine::Vec4(worldPosition, 1.0f);
  if (s.activeMaterial != nullptr) {
    s.activeMaterial->SetVector("_ReaderPixel", engine::Vec4(p.x, p.y, 0, 0));
    s.activeMaterial->SetVector("_ReaderBufferSize", engine::Vec4(float(BUFFER_WIDTH), float(BUFFER_DEPTH), 0, 0));
  }
  const int first = s.index;
  for (int k = 0; k < POINT_TEXELS; ++k) r->AllocatePixel();
  if (s.activeMaterial != nullptr) DrawTexels(s, *s.activeMaterial, kPointPass, first, POINT_TEXELS);
  EndDraws(s);
  return true;
}

RivoReader* RivoReader::SampleFluidAreaDepth(RivoSimulation* simulation, const engine::IntRect& pixels,
                                             ISampleHandler* handler, RivoReader* reader, int reserveTexels) {
  ReaderState* state = UsableState(simulation, handler);
  if (state == nullptr || pixels.width <= 0 || pixels.height <= 0 || reserveTexels < 0) return nullptr;
  ReaderState& s = *state;
  if (!ENGINE_CHECK(reader == nullptr || (reader->state_ == State::Collecting && reader->owner_ == &s &&
                                          reader->Simulation() == simulation),
                    "RivoReader::SampleFluidAreaDepth(): the request to append to is not of the current batch or "
                    "reads another simulation")) {
    return nullptr;
  }
  if (!HasRoom(s, pixels.width + reserveTexels, reader)) return nullptr;
  BeginAreas(s, *simulation);
  RivoReader* r = reader != nullptr ? reader : InitStart(*simulation, *handler);
  const int fromReserve = std::min(r->reserved_, pixels.width);
  r->reserved_ -= fromReserve;
  s.reservedTexels -= fromReserve;
  r->reserved_ += reserveTexels;
  s.reservedTexels += reserveTexels;
  if (s.activeMaterial != nullptr) {
    s.activeMaterial->SetMatrix("_ReaderMatrix", simulation->GetCoordToWorldMatrix());
    s.activeMaterial->SetVector("_ReaderBufferSize", engine::Vec4(float(BUFFER_WIDTH), float(BUFFER_DEPTH), 0, 0));
    s.activeMaterial->SetVector("_ReaderRangeY", engine::Vec4(float(pixels.y), float(pixels.y + pixels.height), 0, 0));
  }
  const int first = s.index;
  for (int k = 0; k < pixels.width; ++k) r->AllocatePixel();
  if (s.activeMaterial != nullptr) {
    s.activeMaterial->SetVector("_ReaderPixel", engine::Vec4(float(pixels.x), 0, 0, 0));
    DrawTexels(s, *s.activeMaterial, kAreaDepthPass, first, pixels.width);
  }
  EndDraws(s);
  return r;
}

RivoReader* RivoReader::SampleFluidArea(RivoSimulation* simulation, const engine::IntRect& pixels,
                                        const engine::gfx::TextureBinding& shapeTexture, RivoChannel shapeChannel,
                                        const engine::Mat4& shapeMatrix, const engine::Vec4& shapePlane,
                                        ISampleHandler* handler) {
  ReaderState* state = UsableState(simulation, handler);
  if (state == nullptr || pixels.width <= 0 || pixels.height <= 0) return nullptr;
  ReaderState& s = *state;
  if (!HasRoom(s, pixels.width, nullptr)) return nullptr;
  BeginAreas(s, *simulation);
  RivoReader* r = InitStart(*simulation, *handler);
  if (s.activeMaterial != nullptr) {
    engine::gfx::TextureBinding shape = shapeTexture;
    if (GraphicsDevice* device = s.Device(); device != nullptr && !shape.texture && !shape.target) {
      shape.texture = device->WhiteTexture();
    }
    s.activeMaterial->SetMatrix("_ReaderMatrix", simulation->GetCoordToWorldMatrix());
    s.activeMaterial->SetVector("_ReaderBufferSize", engine::Vec4(float(BUFFER_WIDTH), float(BUFFER_DEPTH), 0, 0));
    s.activeMaterial->SetVector("_ReaderRangeY", engine::Vec4(float(pixels.y), float(pixels.y + pixels.height), 0, 0));
    s.activeMaterial->SetTexture("_ReaderShapeTexture", shape);
    s.activeMaterial->SetVector("_ReaderShapeChannel", RivoCommon::ChannelToVector(shapeChannel));
    s.activeMaterial->SetMatrix("_ReaderShapeMatrix", shapeMatrix);
    s.activeMaterial->SetVector("_ReaderShapePlane", shapePlane);
  }
  const int first = s.index;
  for (int k = 0; k < pixels.width; ++k) r->AllocatePixel();
  if (s.activeMaterial != nullptr) {
    s.activeMaterial->SetVector("_ReaderPixel", engine::Vec4(float(pixels.x), 0, 0, 0));
    DrawTexels(s, *s.activeMaterial, kAreaShapePass, first, pixels.width);
  }
  EndDraws(s);
  return r;
}

namespace {

std::vector<engine::Color> ReadAll(ReaderState& s, RenderTarget buffer) {
  GraphicsDevice* device = s.Device();
  if (device == nullptr || !device->IsValid(buffer)) return {};
  if (s.readBuffer.Width() != s.sampleSize.x || s.readBuffer.Height() != s.sampleSize.y) {
    s.readBuffer.Reinitialize(s.sampleSize.x, s.sampleSize.y, engine::gfx::TextureFormat::RGBA32F);
  }
  device->PushActive(buffer);
  const auto status = device->ReadPixels(engine::IntRect{0, 0, s.sampleSize.x, s.sampleSize.y}, s.readBuffer, 0, 0);
  device->PopActive();
  if (!status) {
    engine::Log::Error("RIVO: RivoReader::GetPixels(): " + status.Error());
    return {};
  }
  return s.readBuffer.GetPixels();
}

}  // namespace

std::vector<engine::Color> RivoReader::GetPixels(RenderTarget buffer) { return ReadAll(S("RivoReader::GetPixels()"), buffer); }

void RivoReader::Update() {
  if (engine::Runtime* runtime = CurrentRuntime("RivoReader::Update()")) Update(*runtime);
}

void RivoReader::Update(engine::Runtime& runtime) {
  ReaderState& s = StateOf(runtime);
  FollowDevice(s);
  GraphicsDevice* device = s.Device();

  // Poll before the transfer, so that a read-back issued below can only arrive in a later step.
  if (device != nullptr && s.requestSent && !s.received) device->Readback().Poll();

  if (!s.addedReaders.empty() && s.waitingReaders.empty()) {
    s.waitingReaders.swap(s.addedReaders);
    for (RivoReader* r : s.waitingReaders) {
      r->state_ = State::Waiting;
      r->reserved_ = 0;
    }
    s.reservedTexels = 0;
    s.warnedFull = false;
    // Only the rows the batch used are read back: a step's few requests fit in one row.
    const int rows = std::max(1, (s.index + BUFFER_WIDTH - 1) / BUFFER_WIDTH);
    s.sampleSize = engine::IVec2(BUFFER_WIDTH, rows);
    s.index = 0;
    ++s.batches;
    s.received = false;
    s.requestSent = false;
    // The pixel-buffer read is ordered before later draws, so it needs no copy of its own.
    s.batchInAdded = device != nullptr && s.addedBuffer && device->IsValid(s.addedBuffer);
    if (s.batchInAdded && device->Caps().asyncReadback && !s.forceSynchronous) {
      const std::uint64_t epoch = s.epoch;
      // The callbacks hold the state weakly: it goes with its runtime, which cancels the request.
      const std::weak_ptr<ReaderState> weak = runtime.Services().Shared<ReaderState>();
      s.request = device->Readback().Request(
          s.addedBuffer, engine::IntRect{0, 0, s.sampleSize.x, s.sampleSize.y},
          [weak, epoch](const engine::gfx::ReadbackResult& result) {
            std::shared_ptr<ReaderState> st = weak.lock();
            if (!st || st->epoch != epoch) return;
            st->received = true;
            st->receivedOk = result.ok;
            st->receivedTexels = result.texels;
          },
          [weak, epoch] {
            std::shared_ptr<ReaderState> st = weak.lock();
            return st && st->epoch == epoch;
          });
      s.requestSent = s.request != 0;
    }
  }

  if (s.waitingReaders.empty()) return;

  bool fromReadback = false;
  std::vector<engine::Color> syncData;
  if (s.requestSent) {
    // A request the engine dropped without a result falls back like an error does.
    if (!s.received && device != nullptr && device->Readback().IsPending(s.request)) return;
    fromReadback = s.received && s.receivedOk;
    s.requestSent = false;
    s.request = 0;
  }
  if (!fromReadback) {
    // Without either, the batch was drawn nowhere (no device or buffer): its texels read zeros.
    if (s.sampleBuffer) syncData = ReadAll(s, s.sampleBuffer);
    else if (s.batchInAdded) syncData = ReadAll(s, s.addedBuffer);
  }
  s.batchInAdded = false;

  // Delivery may start new requests (a handler asking again): they join the next batch.
  std::vector<RivoReader*> batch;
  batch.swap(s.waitingReaders);
  const int width = s.sampleSize.x;
  const int height = s.sampleSize.y;
  for (RivoReader* r : batch) {
    s.tempColors.clear();
    for (const engine::IVec2& p : r->Pixels) {
      // Never past the end of what was read: a texel outside it reads zeros.
      const bool inside = p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
      const std::size_t at = static_cast<std::size_t>(p.x) + static_cast<std::size_t>(p.y) * std::size_t(width);
      if (!inside) {
        s.tempColors.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
      } else if (fromReadback) {
        const bool have = p.x < s.receivedTexels.Width() && p.y < s.receivedTexels.Height();
        s.tempColors.push_back(have ? s.receivedTexels.GetPixel(p.x, p.y) : engine::Color(0, 0, 0, 0));
      } else if (at < syncData.size()) {
        s.tempColors.push_back(syncData[at]);
      } else {
        s.tempColors.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
      }
    }
    r->Complete(s.tempColors);
  }
  s.received = false;
  ReleaseSampleBuffer(s);
}

}  // namespace RIVO
