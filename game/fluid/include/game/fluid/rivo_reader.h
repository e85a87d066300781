#pragma once
// GPU read-back of liquid values: every question (a point, the columns of a rectangle) becomes
// one draw of a point per texel into a shared 256 x 256 buffer; all questions of a physics step
// form one batch, read back asynchronously (and copied first if new questions would draw over it
// while in flight); each requester then gets its texels as a list of colours through
// ISampleHandler. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/gfx/types.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_types.h"

namespace engine {
class Component;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoSimulation;
class RivoReader;
namespace detail {
struct ReaderState;
}

/// Receives the texels of a read-back request, in allocation order. The list is reused for
/// the next request: copy what you keep before returning. A handler destroyed (or, for a
/// component, marked destroyed) while its request is in flight is never called.
class ISampleHandler {
 public:
  virtual void HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) = 0;

 protected:
  ISampleHandler() = default;
  // A copy is a new receiver: it does not inherit the original's pending requests.
  ISampleHandler(const ISampleHandler&) {}
  ISampleHandler& operator=(const ISampleHandler&) { return *this; }
  virtual ~ISampleHandler() = default;

 private:
  friend class RivoReader;
  // Expires with the handler; requests keep a weak_ptr to it.
  std::shared_ptr<int> aliveToken_ = std::make_shared<int>(0);
};

/// A weak reference to a request: null once it was delivered, dropped or recycled.
class RivoReaderRef {
 public:
  RivoReaderRef() = default;
  RivoReaderRef(RivoReader* request);  // NOLINT: a request converts implicitly
  RivoReader* Get() const;
  explicit operator bool() const { return Get() != nullptr; }

 private:
  RivoReader* request_ = nullptr;
  std::uint64_t serial_ = 0;
};

/// One request, and (static) the batch machinery. The batch state belongs to a runtime (a
/// service of it): requests for a simulation go to the batch of the simulation's runtime, the
/// static calls without a simulation act on the current runtime's. Requests live in a store
/// that never frees them while the runtime lives, so a pointer stays a valid object; use
/// RivoReaderRef to hold one across steps.
class RivoReader {
 public:
  static constexpr int BUFFER_WIDTH = 256;
  static constexpr int BUFFER_DEPTH = 256;
  /// Texels one batch can hold.
  static constexpr int CAPACITY = BUFFER_WIDTH * BUFFER_DEPTH;
  /// Texels of one point request (passes 0..4 of "RIVO/Reader_Sample").
  static constexpr int POINT_TEXELS = 5;

  /// The buffer texels this request wrote, in allocation order.
  std::vector<engine::IVec2> Pixels;

  /// The simulation read, or null once it was destroyed.
  RivoSimulation* Simulation() const;
  /// The receiver, or null once it was destroyed.
  ISampleHandler* Handler() const;
  /// Texels held back for a later append to this request (see SampleFluidAreaDepth).
  int ReservedTexels() const { return reserved_; }
  /// Changes whenever the request is started, delivered or dropped.
  std::uint64_t Serial() const { return serial_; }

  /// Allocates the next free texel of the batch to this request (row-major).
  void AllocatePixel();
  /// Hands colors to the handler (when it and the simulation still exist) and recycles the request.
  void Complete(const std::vector<engine::Color>& colors);

  // --- static interface ----------------------------------------------------------------
  /// True when no batch of runtime is in flight.
  static bool Ready(engine::Runtime& runtime);
  static bool Ready();
  /// The shared buffer the current batch draws into (null before the first request).
  static engine::gfx::RenderTarget AddedBuffer();

  /// Point request: five texels (layout in docs/fluid-view.md). False, drawing nothing, for a
  /// null or unactivated simulation, a null handler, or when the batch has no room for five.
  static bool SampleFluid(RivoSimulation* simulation, const engine::Vec3& worldPosition, ISampleHandler* handler);
  /// Depth of every grid column x of pixels (one texel each, B = sum of depths over the rows).
  /// With reader, the texels are appended to that request (it must be of the current batch);
  /// reserveTexels more are held back for a later append, so a before/after pair is accepted
  /// only when both halves fit. Null when refused: no simulation, not activated, no handler,
  /// an empty rectangle, or not enough room (nothing is drawn then).
  static RivoReader* SampleFluidAreaDepth(RivoSimulation* simulation, const engine::IntRect& pixels,
                                          ISampleHandler* handler, RivoReader* reader = nullptr,
                                          int reserveTexels = 0);
  /// Shaped area request (always a new one): one texel per column x of pixels with R = depth
  /// summed over the rows the shape counts, G = largest such depth, B = its row, A = ground
  /// there. shapeTexture null: white. Null when refused, as above.
  static RivoReader* SampleFluidArea(RivoSimulation* simulation, const engine::IntRect& pixels,
                                     const engine::gfx::TextureBinding& shapeTexture, RivoChannel shapeChannel,
                                     const engine::Mat4& shapeMatrix, const engine::Vec4& shapePlane,
                                     ISampleHandler* handler);

  /// Transfers the collected batch when none is in flight and delivers the batch in flight
  /// once its read-back arrived (asynchronous: in a later call; synchronous fallback: now).
  /// The manager calls it in every physics step after the point samples. Handlers are called
  /// through engine::GuardedCall: one that throws is logged and the others still get theirs.
  static void Update(engine::Runtime& runtime);
  static void Update();
  /// All texels of the sampleSize rectangle of buffer, read synchronously (bottom row first).
  static std::vector<engine::Color> GetPixels(engine::gfx::RenderTarget buffer);

  // --- building blocks -----------------------------------------------------------------
  // AddSample / AddAreaSample allocate and draw one texel of pass 0..4 / 0..1 each; the
  // requests above draw all texels of a request in one draw instead.
  /// A recycled or new request for simulation and handler, appended to the current batch.
  static RivoReader* InitStart(RivoSimulation& simulation, ISampleHandler& handler);
  static void BeginSamples(const RivoSimulation& simulation);
  static void AddSample(RivoReader& reader, int pass);
  static void EndSamples();
  static void BeginAreaSamples(const RivoSimulation& simulation);
  static void AddAreaSample(RivoReader& reader, int pass, int x);
  static void EndAreaSamples();

  // --- capacity and state --------------------------------------------------------------
  /// Texels of the current batch neither allocated nor reserved.
  static int FreeTexels();
  /// Requests of the current batch / of the batch in flight.
  static int AddedCount();
  static int WaitingCount();
  /// Requests refused for want of room since the last Reset.
  static std::uint64_t RefusedCount();
  /// Batches transferred since the last Reset.
  static std::uint64_t BatchCount();
  /// Read the copy synchronously even where asynchronous read-back exists (tests, tools).
  static void SetForceSynchronous(bool synchronous);
  /// Physics step length the velocity of point samples is measured over (default 0.02 s).
  static void SetStepLength(float seconds);
  /// Drops every request without calling it and releases the buffers (tests, device change).
  static void Reset();

 private:
  friend class RivoReaderRef;
  enum class State : std::uint8_t { Free, Collecting, Waiting };

  detail::ReaderState* owner_ = nullptr;  // the batch state it was started in
  engine::Ref<RivoSimulation> simulationRef_;
  std::weak_ptr<int> handlerAlive_;
  engine::Ref<engine::Component> handlerComponent_;
  bool handlerIsComponent_ = false;
  ISampleHandler* handler_ = nullptr;
  int reserved_ = 0;
  std::uint64_t serial_ = 1;
  State state_ = State::Free;
};

}  // namespace RIVO
