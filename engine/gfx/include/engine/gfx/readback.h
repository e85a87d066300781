#pragma once
// Asynchronous read-back of render-target texels through pixel buffers and fences. In the
// browser a fence signals only once the page has returned to its event loop, so there a
// request delivers at a frame boundary after the frame that issued it has been shown.
// A request completes inside a later Poll() (the frame boundary), never in the call
// that issued it; its callback is skipped when it was cancelled or its owner is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/types.h"
#include "engine/math/bounds.h"

namespace engine::gfx {

class GraphicsDevice;

using ReadbackId = std::uint64_t;

struct ReadbackResult {
  ReadbackId id = 0;
  bool ok = false;
  std::string error;  ///< why it failed, when !ok
  /// The texels: RGBA32F for float targets, RGBA8 otherwise; rect.width x rect.height.
  CpuTexture texels;
};

using ReadbackCallback = std::function<void(const ReadbackResult&)>;
/// Says whether the requester still exists; a request whose owner is gone is dropped.
using ReadbackOwnerAlive = std::function<bool()>;

class ReadbackQueue {
 public:
  explicit ReadbackQueue(GraphicsDevice& device);
  ~ReadbackQueue();
  ReadbackQueue(const ReadbackQueue&) = delete;
  ReadbackQueue& operator=(const ReadbackQueue&) = delete;

  /// Starts reading rect of source's colour 0. Returns 0 (and calls nothing) when the target
  /// is stale or the rectangle lies outside it. A done that throws is logged (one error line)
  /// and the other completions are still delivered. Main thread.
  ReadbackId Request(RenderTarget source, const IntRect& rect, ReadbackCallback done,
                     ReadbackOwnerAlive ownerAlive = {});
  /// Drops a request; its callback will not run. Cancelling a finished id is a no-op.
  void Cancel(ReadbackId id);
  bool IsPending(ReadbackId id) const;
  int PendingCount() const { return static_cast<int>(requests_.size()); }
  /// The frame boundary: delivers every request issued before this call whose fence has
  /// signalled, in request order. Returns the number delivered.
  int Poll();
  /// Waits for all fences (shutdown, tests), then delivers as Poll does.
  int Flush();

 private:
  struct Pending;
  void Deliver(Pending& r);
  /// Poll; waitedForAll: the GPU has finished every request, whatever the fences say.
  int Collect(bool waitedForAll);
  GraphicsDevice& device_;
  std::vector<std::unique_ptr<Pending>> requests_;
  std::vector<std::uint32_t> freeBuffers_;
  ReadbackId nextId_ = 1;
  std::uint64_t epoch_ = 0;
};

}  // namespace engine::gfx
