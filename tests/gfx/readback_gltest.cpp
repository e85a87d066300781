// Asynchronous read-back: delivered at a later frame boundary, never earlier; cancellation.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "gl_environment.h"

namespace engine::gfx {
namespace {

using testing::GlTest;

// Exercises the read-back queue on a small float target whose texels hold their own coordinates,
// so that a wrong rectangle shows up as wrong numbers. SetUp draws that target once; each test
// then issues requests and drives delivery itself, either with EndFrame() as a frame loop would or
// with Flush(), which completes the waiting requests at once. Completions write into locals of the
// test through references, so a test delivers or cancels its requests before it returns. TearDown
// flushes the queue before the target goes back to the pool.
class ReadbackTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it touches the device.
    if (device_ == nullptr) return;
    if (!device_->IsRenderable(TextureFormat::RGBA32F)) GTEST_SKIP() << "RGBA32F not renderable";
    target_ = device_->Pool().Get({.width = 8, .height = 8, .format = TextureFormat::RGBA32F}, "readback");
    auto shader = MakeShader("Coords", std::string(testing::kFullScreenVertex) + R"(
#pragma stage fragment
out vec4 o_color;
void main() { o_color = vec4(floor(gl_FragCoord.xy), -0.25, 1.0); }
)");
    ASSERT_TRUE(shader);
    device_->PushActive(target_);
    device_->DrawFullScreen(Material(shader));
    device_->PopActive();
  }
  void TearDown() override {
    if (device_ != nullptr) {
      device_->Readback().Flush();
      // When the format was skipped, target_ is still empty, and releasing an empty target does
      // nothing.
      device_->Pool().Release(target_);
    }
    GlTest::TearDown();
  }
  RenderTarget target_;
};

TEST_F(ReadbackTest, CompletesAtALaterFrameBoundaryNotInTheIssuingCall) {
  int calls = 0;
  ReadbackResult got;
  const ReadbackId id = device_->Readback().Request(target_, {1, 1, 4, 2}, [&](const ReadbackResult& r) {
    ++calls;
    got = r;
  });
  // Zero is the id of a refused request.
  ASSERT_NE(id, 0u);
  EXPECT_EQ(calls, 0) << "never inside the call that issued it";
  EXPECT_TRUE(device_->Readback().IsPending(id));
  // Even a finished GPU does not deliver before the frame boundary.
  CpuTexture sync(8, 8, TextureFormat::RGBA32F);
  device_->PushActive(target_);
  // The blocking read makes the GPU finish the drawing, which rules out unfinished work as the
  // reason why nothing was delivered yet.
  device_->ReadPixels({0, 0, 8, 8}, sync);
  device_->PopActive();
  EXPECT_EQ(calls, 0);
  // llvmpipe may need more than one boundary; a real frame loop polls once per frame.
  int frames = 0;
  // The limit of 100 turns a request that never completes into a failed test instead of a hang.
  while (calls == 0 && frames < 100) {
    device_->EndFrame();
    ++frames;
  }
  ASSERT_EQ(calls, 1);
  EXPECT_FALSE(device_->Readback().IsPending(id));
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.id, id);
  ASSERT_EQ(got.texels.Width(), 4);
  ASSERT_EQ(got.texels.Height(), 2);
  EXPECT_EQ(got.texels.Format(), TextureFormat::RGBA32F);
  // Result texels count from the corner of the rectangle: (3, 1) plus the origin (1, 1) is texel
  // (4, 2) of the target.
  EXPECT_EQ(got.texels.GetPixel(3, 1), sync.GetPixel(4, 2));
  EXPECT_EQ(got.texels.GetPixel(0, 0), Color(1.0f, 1.0f, -0.25f, 1.0f)) << "the rectangle starts at (1, 1)";
  device_->EndFrame();
  EXPECT_EQ(calls, 1) << "delivered once";
}

TEST_F(ReadbackTest, RequestsIssuedInsideACallbackWaitForTheNextBoundary) {
  int second = 0;
  device_->Readback().Request(target_, {0, 0, 1, 1}, [&](const ReadbackResult&) {
    device_->Readback().Request(target_, {0, 0, 1, 1}, [&](const ReadbackResult&) { ++second; });
  });
  // The first flush delivers only the outer request. The one issued from its completion stays
  // queued, so a completion that keeps issuing requests cannot keep a flush running forever.
  device_->Readback().Flush();
  EXPECT_EQ(second, 0);
  device_->Readback().Flush();
  EXPECT_EQ(second, 1);
}

TEST_F(ReadbackTest, ACompletionThatThrowsIsOneErrorLineAndTheOthersAreStillDelivered) {
  LogCapture logs;
  int after = 0;
  device_->Readback().Request(target_, {0, 0, 1, 1}, [](const ReadbackResult&) { throw 7; });
  device_->Readback().Request(target_, {0, 0, 1, 1}, [&](const ReadbackResult&) { ++after; });
  // The completion that throws counts as delivered too, hence 2.
  EXPECT_EQ(device_->Readback().Flush(), 2);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(logs.Count(LogLevel::Error), 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "completion of read-back"));
  EXPECT_FALSE(device_->Readback().IsPending(1));
}

TEST_F(ReadbackTest, CancelledRequestsAndRequestsOfVanishedOwnersAreDropped) {
  int cancelledCalls = 0, orphanCalls = 0, liveCalls = 0;
  auto owner = std::make_shared<int>(1);
  std::weak_ptr<int> weak = owner;
  const ReadbackId cancelled =
      device_->Readback().Request(target_, {0, 0, 2, 2}, [&](const ReadbackResult&) { ++cancelledCalls; });
  // The last argument is asked whether the owner still lives. It holds a weak pointer, because a
  // shared one would keep the owner alive and the request would never be dropped.
  device_->Readback().Request(target_, {0, 0, 2, 2}, [&](const ReadbackResult&) { ++orphanCalls; },
                              [weak] { return !weak.expired(); });
  device_->Readback().Request(target_, {0, 0, 2, 2}, [&](const ReadbackResult&) { ++liveCalls; },
                              [] { return true; });
  device_->Readback().Cancel(cancelled);
  owner.reset();
  device_->Readback().Flush();
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(orphanCalls, 0);
  EXPECT_EQ(liveCalls, 1);
  EXPECT_EQ(device_->Readback().PendingCount(), 0);
  device_->Readback().Cancel(cancelled);  // cancelling a finished id is a no-op
}

TEST_F(ReadbackTest, BadRequestsAreRefused) {
  // The rectangle would end at 6 + 4 = 10 on a target 8 texels wide and high.
  EXPECT_EQ(device_->Readback().Request(target_, {6, 6, 4, 4}, [](const ReadbackResult&) {}), 0u);
  RenderTarget stale = device_->Pool().Get({.width = 2, .height = 2});
  device_->Pool().Release(stale);
  EXPECT_EQ(device_->Readback().Request(stale, {0, 0, 1, 1}, [](const ReadbackResult&) {}), 0u);
}

}  // namespace
}  // namespace engine::gfx
