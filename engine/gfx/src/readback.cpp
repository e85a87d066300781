/*
 * Copies pixels from render targets back to the CPU without stalling the frame. Request starts a
 * GPU copy into a pixel buffer and puts a fence behind it; Poll later looks at the fences and
 * hands finished texels to the completions, while Flush waits for the GPU first. Both go through
 * Collect, which also drops requests that were cancelled or whose owner is gone. Buffers are
 * recycled through freeBuffers_, so each one belongs either to a request or to that list.
 */
#include "engine/gfx/readback.h"

#include <algorithm>

#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "internal.h"

namespace engine::gfx {

struct ReadbackQueue::Pending {
  ReadbackId id = 0;
  GLuint buffer = 0;
  GLsync fence = nullptr;
  IntRect rect;
  bool isFloat = false;
  bool cancelled = false;
  std::uint64_t epoch = 0;
  ReadbackCallback done;
  ReadbackOwnerAlive ownerAlive;
};

ReadbackQueue::ReadbackQueue(GraphicsDevice& device) : device_(device) {}

// Outstanding requests are dropped without calling their completions. The GL names are deleted
// directly, so the context must still be current.
ReadbackQueue::~ReadbackQueue() {
  for (auto& r : requests_) {
    if (r->fence != nullptr) glDeleteSync(r->fence);
    if (r->buffer != 0) glDeleteBuffers(1, &r->buffer);
  }
  for (GLuint b : freeBuffers_) glDeleteBuffers(1, &b);
}

ReadbackId ReadbackQueue::Request(RenderTarget source, const IntRect& rect, ReadbackCallback done,
                                  ReadbackOwnerAlive ownerAlive) {
  auto& impl = *device_.impl_;
  GraphicsDevice::Impl::TargetSlot* t = impl.Target(source);
  if (t == nullptr) {
    detail::LogError("gfx::ReadbackQueue::Request(): stale render target #" + std::to_string(source.index));
    // An id of 0 means the request was refused; its completion will not be called.
    return 0;
  }
  if (rect.Empty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > t->desc.width ||
      rect.y + rect.height > t->desc.height) {
    detail::LogError("gfx::ReadbackQueue::Request(): rectangle outside target '" + t->title + "'");
    return 0;
  }
  auto r = std::make_unique<Pending>();
  r->id = nextId_++;
  r->rect = rect;
  r->isFloat = IsFloatFormat(t->desc.format);
  r->epoch = epoch_;
  r->done = std::move(done);
  r->ownerAlive = std::move(ownerAlive);
  if (!freeBuffers_.empty()) {
    r->buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
  } else {
    glGenBuffers(1, &r->buffer);
  }
  // Texels are read as four channels whatever the target has, 16 bytes as floats or 4 as bytes: 64
  // x 32 floats take 32768 bytes. Deliver sizes its image by the same rule.
  const std::size_t bytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) *
                            (r->isFloat ? 16u : 4u);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r->buffer);
  // New storage each time lets a recycled buffer serve a rectangle of another size.
  glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer is offset 0 in that buffer, and the call need not
  // wait for the pixels.
  glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, r->isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Puts back the framebuffer that the device believes is bound.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, impl.boundFbo);
  r->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sends the copy and its fence to the GPU; a fence left in the command queue might not signal.
  glFlush();
  if (device_.desc_.checkErrors) device_.CheckErrors("ReadbackQueue::Request");
  const ReadbackId id = r->id;
  requests_.push_back(std::move(r));
  return id;
}

void ReadbackQueue::Cancel(ReadbackId id) {
  // This just marks the request; the next Collect releases its fence and buffer.
  for (auto& r : requests_)
    if (r->id == id) r->cancelled = true;
}

bool ReadbackQueue::IsPending(ReadbackId id) const {
  return std::any_of(requests_.begin(), requests_.end(), [&](const auto& r) { return r->id == id && !r->cancelled; });
}

void ReadbackQueue::Deliver(Pending& r) {
  ReadbackResult result;
  result.id = r.id;
  const TextureFormat format = r.isFloat ? TextureFormat::RGBA32F : TextureFormat::RGBA8;
  result.texels.Reinitialize(r.rect.width, r.rect.height, format);
  const std::size_t bytes = result.texels.RawData().size();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
  if (detail::ReadBuffer(GL_PIXEL_PACK_BUFFER, bytes, result.texels.RawData().data())) {
    result.ok = true;
  } else {
    result.error = "gfx::ReadbackQueue: reading the pixel buffer failed";
    // The completion is still called after a failure, with ok left unset, the error text and an
    // empty image.
    result.texels = {};
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The completion is the caller's code: one that throws must not stop the other deliveries.
  if (r.done) GuardedCall([&] { r.done(result); }, [&] { return Str("gfx::ReadbackQueue: completion of read-back ", r.id); });
}

int ReadbackQueue::Poll() { return Collect(false); }

int ReadbackQueue::Collect(bool waitedForAll) {
  ++epoch_;
  std::vector<std::unique_ptr<Pending>> ready;
  for (auto it = requests_.begin(); it != requests_.end();) {
    auto& r = **it;
    // Requests without an owner check live until they are cancelled or complete.
    bool drop = r.cancelled || (r.ownerAlive && !r.ownerAlive());
    bool complete = false;
    if (!drop && r.epoch < epoch_) {
      // A timeout of 0 asks for the fence's state without waiting.
      const GLenum state = glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
      // A failed wait counts as complete, otherwise the request would stay in the list for good;
      // Deliver then tries the read and reports the outcome.
      complete = waitedForAll || state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED ||
                 state == GL_WAIT_FAILED;
    }
    if (drop || complete) {
      if (complete) ready.push_back(std::move(*it));
      else {
        glDeleteSync(r.fence);
        // The GPU may still be writing here, but Request gives the buffer new storage before using
        // it again.
        freeBuffers_.push_back(r.buffer);
      }
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  // Callbacks run after the list is settled: they may issue or cancel requests.
  int delivered = 0;
  for (auto& r : ready) {
    glDeleteSync(r->fence);
    r->fence = nullptr;
    // The owner is asked again because a completion run earlier in this loop may have destroyed
    // it.
    if (!r->cancelled && !(r->ownerAlive && !r->ownerAlive())) {
      Deliver(*r);
      ++delivered;
    }
    // Returned after Deliver, so a request made inside the completion cannot take the buffer while
    // it is being read.
    freeBuffers_.push_back(r->buffer);
  }
  return delivered;
}

int ReadbackQueue::Flush() {
  glFinish();
  // Where fences signal only between calls of the page, glFinish has still done the work:
  // the buffers hold the texels, and reading them does not need the fences.
  return Collect(!detail::FencesSignalWithinACall());
}

}  // namespace engine::gfx
