// The read-back: the point and area layouts against textures filled with known values,
// batching and allocation, asynchronous delivery, capacity, and receivers that go away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid_view/rivo_sample.h"
#include "reader_gl_fixture.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;
using testing::ReaderGlTest;
using testing::RecordingHandler;

// A state whose values are linear in the column, so bilinear reads have exact answers:
// ground 1 + 0.5 i + 0.25 j, depth 2 + 0.1 i, wet depth 0.3, a steady +x outflow of 0.02.
RivoCpuModel KnownState(int nx, int nz) {
  RivoCpuModel m(nx, nz);
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nx; ++i) {
      // The two axes enter with different slopes, so a read that swaps i and j gives a wrong
      // number. A bilinear read of a linear field returns the formula at the fractional position:
      // ground at (3.25, 2.5) is 1 + 1.625 + 0.625 = 3.25.
      m.Ground(i, j) = 1.0f + 0.5f * i + 0.25f * j;
      m.WetDepth(i, j) = 0.3f;
      m.Depth(i, j) = 2.0f + 0.1f * i;
      m.Outflow(i, j) = {0.02f, 0.0f, 0.0f, 0.0f};
      // Dividing by 8 is exact in binary floating point, and the values stay within 0 to 1 for up
      // to nine columns or rows.
      m.Color(i, j) = {float(i) / 8.0f, float(j) / 8.0f, 0.5f, 1.0f};
      m.Material(i, j) = {0.1f * float(i), 0.5f, 0.25f, 0.125f * float(j)};
      m.Foam(i, j) = {0.75f, 0.1f * float(j), 0.5f, 0.25f};
    }
  }
  return m;
}

// Compares channel by channel with one absolute tolerance. The checks are EXPECT, so a single call
// reports each channel that differs, labelled with the texel's name.
void ExpectColor(const Color& got, const Color& want, float tol, const char* what) {
  EXPECT_NEAR(got.r, want.r, tol) << what << " r";
  EXPECT_NEAR(got.g, want.g, tol) << what << " g";
  EXPECT_NEAR(got.b, want.b, tol) << what << " b";
  EXPECT_NEAR(got.a, want.a, tol) << what << " a";
}

TEST_F(ReaderGlTest, PointPassesWriteTheFiveTexelLayoutAtAFractionalColumn) {
  RivoSimulation& sim = MakeSimulation(8, 6);
  WriteState(sim, KnownState(8, 6));
  RecordingHandler h;
  // The fractions differ, 0.25 across and 0.5 along, so rounding to a column or mixing up the axes
  // misses the expected values. The four neighbouring columns lie inside the 8 by 6 grid, away
  // from the edges.
  const float pi = 3.25f, pj = 2.5f;
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(pi, 0.0f, pj), &h));
  // The handler is called from an update and not from the request, so the recorded calls can be
  // read only after this.
  UpdateUntilReady();
  ASSERT_EQ(h.calls.size(), 1u);
  ASSERT_EQ(h.calls[0].size(), 5u);
  EXPECT_EQ(h.simulation, &sim);
  const auto& c = h.calls[0];

  const float ground = 1.0f + 0.5f * pi + 0.25f * pj;
  const float depth = 2.0f + 0.1f * pi;
  // Interior columns pass 0.02 per step to +x and get 0.02 from -x: 1 / depth columns per
  // second at the 0.02 s step, and one column is one world unit here.
  ExpectColor(c[0], Color(0.02f / (depth * 0.02f), 0.0f, ground, ground + 0.3f), 2e-3f, "motion");
  // Surface 3 + 0.6 i + 0.25 j.
  const Vec3 n = glm::normalize(Vec3(-0.6f, 1.0f, -0.25f));
  // Per column the surface rises by 0.5 of ground plus 0.1 of depth, per row by 0.25 of ground
  // alone; those slopes, negated, are the x and z of the normal before it is normalised. Alpha
  // carries the depth, 2.325 here.
  ExpectColor(c[1], Color(n.x, n.y, n.z, depth), 1e-4f, "normal");
  ExpectColor(c[2], Color(pi / 8.0f, pj / 8.0f, 0.5f, 1.0f), 1e-5f, "colour");
  ExpectColor(c[3], Color(0.1f * pi, 0.5f, 0.25f, 0.125f * pj), 1e-5f, "material");
  ExpectColor(c[4], Color(0.75f, 0.1f * pj, 0.5f, 0.25f), 1e-5f, "foam");
}

TEST_F(ReaderGlTest, FoamTexelsOfFewerChannelsReadZeroForTheMissingCustomValues) {
  RivoSimulation& sim = RivoSimulation::Create(Rt());
  sim.SetSize(Vec3(3, 0, 3));
  sim.SetHeightLayers(0);
  sim.SetPrecisionF(Precision01::Full);
  sim.StartUp();  // custom data None: F holds foam only
  // The 0.5 is the foam, the one value the texel has to bring back.
  sim.ReplaceFluids(1.0f, Color(0, 0, 0, 1), 0, 0, 0, 0.5f, 0);
  RecordingHandler h;
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &h));
  UpdateUntilReady();
  ASSERT_EQ(h.calls.size(), 1u);
  // Alpha is the telling channel: sampling a GL texture that has no alpha yields 1 there, while a
  // missing custom value has to read 0.
  ExpectColor(h.calls[0][4], Color(0.5f, 0, 0, 0), 1e-6f, "foam");
}

TEST_F(ReaderGlTest, AreaDepthSumsTheRowsOfEveryColumnOfTheRectangle) {
  RivoSimulation& sim = MakeSimulation(16, 12);
  RivoCpuModel m(16, 12);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i) m.Depth(i, j) = 0.01f * i + 0.1f * j;
  WriteState(sim, m);
  RecordingHandler h;
  // Columns 3 to 12 and rows 5 to 8. Column 3 sums to 4 * 0.03 + 0.1 * (5 + 6 + 7 + 8) = 2.72.
  const engine::IntRect rect{3, 5, 10, 4};
  RivoReader* r = RivoReader::SampleFluidAreaDepth(&sim, rect, &h);
  ASSERT_NE(r, nullptr);
  // An area takes one texel per column whatever its height, so 10 and not 40, and they are
  // allocated by the time the request returns.
  EXPECT_EQ(r->Pixels.size(), 10u);
  UpdateUntilReady();
  ASSERT_EQ(h.calls.size(), 1u);
  ASSERT_EQ(h.calls[0].size(), 10u);
  for (int k = 0; k < 10; ++k) {
    float sum = 0.0f;
    for (int j = 5; j < 9; ++j) sum += m.Depth(3 + k, j);
    EXPECT_NEAR(h.calls[0][k].b, sum, 1e-5f) << "column " << 3 + k;
  }
}

TEST_F(ReaderGlTest, ShapedAreaCountsRowsInsideTheMaskAndAboveThePlane) {
  constexpr int kN = 12;
  RivoSimulation& sim = MakeSimulation(kN, kN);
  RivoCpuModel m(kN, kN);
  for (int j = 0; j < kN; ++j) {
    for (int i = 0; i < kN; ++i) {
      m.Ground(i, j) = 0.2f * float(j);
      // The last term varies unevenly with the row, so the deepest row is not simply the first or
      // last one counted. In column 1 rows 4 to 10 reach the plane and row 7 is deepest with 0.59,
      // over ground 1.4; the total is 3.98.
      m.Depth(i, j) = 0.5f + 0.05f * float(i) + 0.01f * float((j * 7) % 5);
    }
  }
  WriteState(sim, m);
  // Mask: the left half of the area weighs 1, the right half 0 (point-sampled, two texels).
  engine::gfx::CpuTexture maskTexels(2, 1, engine::gfx::TextureFormat::RGBA8);
  // The colour channels hold the opposite of alpha, so weighing by any channel but the requested
  // one would count the wrong half.
  maskTexels.SetPixel(0, 0, Color(0, 0, 0, 1));
  maskTexels.SetPixel(1, 0, Color(1, 1, 1, 0));
  auto mask = device_->CreateTexture(maskTexels, engine::gfx::FilterMode::Point);
  ASSERT_TRUE(mask.Ok()) << mask.Error();
  const float extent = 10.5f;  // columns 0..10 fall inside, 11 outside; none on the mask's seam
  // Scales grid columns and rows to mask coordinates, where 0 to 1 lies inside. The seam at 0.5
  // falls at column 5.25, so columns 1 to 5 count, 6 to 10 have weight 0 and 11 is outside.
  const engine::Mat4 shape = glm::scale(engine::Mat4(1.0f), Vec3(1.0f / extent, 1.0f, 1.0f / extent));
  const float planeHeight = 1.3f;
  // The plane faces up with its offset negated, so a point at height y lies y - 1.3 above it.
  const engine::Vec4 plane(0, 1, 0, -planeHeight);

  RecordingHandler h;
  const engine::IntRect rect{1, 2, 11, 9};
  ASSERT_NE(RivoReader::SampleFluidArea(&sim, rect, {.texture = mask.Value()}, RivoChannel::Alpha, shape, plane, &h),
            nullptr);
  UpdateUntilReady();
  // The test created the mask and has to destroy it, which it does only once the result has been
  // delivered.
  device_->DestroyTexture(mask.Value());
  ASSERT_EQ(h.calls.size(), 1u);
  ASSERT_EQ(h.calls[0].size(), 11u);
  for (int k = 0; k < rect.width; ++k) {
    const int x = rect.x + k;
    SCOPED_TRACE("column " + std::to_string(x));
    // These starting values are also the expected answer when no row counts: zero total and depth,
    // the first row of the rectangle and the ground there. Columns 6 to 11 end that way.
    float total = 0.0f, deepest = 0.0f, ground = m.Ground(x, rect.y);
    int row = rect.y;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      const float sx = float(x) / extent, sz = float(y) / extent;
      const bool inside = sx <= 1.0f && sz <= 1.0f;
      const float weight = inside && sx < 0.5f ? 1.0f : 0.0f;
      const bool above = m.Ground(x, y) + m.Depth(x, y) >= planeHeight;
      if (weight <= 0.0f || !above) continue;
      total += m.Depth(x, y) * weight;
      // The strict comparison keeps the earlier of two equally deep rows.
      if (m.Depth(x, y) > deepest) {
        deepest = m.Depth(x, y);
        row = y;
        ground = m.Ground(x, y);
      }
    }
    ExpectColor(h.calls[0][k], Color(total, deepest, float(row), ground), 1e-4f, "area texel");
  }
}

TEST_F(ReaderGlTest, OneBatchAllocatesTexelsRowMajorAndDeliversEveryRequestInOrder) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  RivoCpuModel m(8, 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) m.Depth(i, j) = float(i + 8 * j);
  WriteState(sim, m);
  // At five texels each, 53 requests take 265 texels, more than one 256-texel row, so the batch
  // has to continue on a second row.
  constexpr int kRequests = 53;
  // Sized once, before any address is handed out: growing the vector later would move the handlers
  // while the reader still points at them.
  std::vector<RecordingHandler> handlers(kRequests);
  for (int k = 0; k < kRequests; ++k) {
    // The positions walk the grid row by row and do not repeat before k = 64, so request k reads a
    // depth of exactly k and a swapped delivery cannot go unnoticed.
    ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(float(k % 8), 0, float((k / 8) % 8)), &handlers[k]));
  }
  EXPECT_EQ(RivoReader::AddedCount(), kRequests);
  EXPECT_EQ(RivoReader::FreeTexels(), RivoReader::CAPACITY - 5 * kRequests);
  UpdateUntilReady();
  EXPECT_EQ(RivoReader::BatchCount(), 1u);
  for (int k = 0; k < kRequests; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(handlers[k].calls.size(), 1u);
    EXPECT_FLOAT_EQ(handlers[k].calls[0][1].a, m.Depth(k % 8, (k / 8) % 8));
  }
  EXPECT_EQ(RivoReader::FreeTexels(), RivoReader::CAPACITY) << "the next batch starts at texel 0";
}

TEST_F(ReaderGlTest, TheFiftySecondPointRequestWrapsToTheNextRow) {
  RivoSimulation& sim = MakeSimulation(4, 4);
  RecordingHandler h;
  // 51 requests of five texels fill 0 to 254, which leaves one texel in the first row.
  for (int k = 0; k < 51; ++k) ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &h));
  // Allocating by hand draws nothing but exposes the texel positions. The first lands on the row's
  // last texel and the other four start the next row.
  RivoReader* r = RivoReader::InitStart(sim, h);
  for (int pass = 0; pass < RivoReader::POINT_TEXELS; ++pass) r->AllocatePixel();
  const std::vector<engine::IVec2> expected = {{255, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
  EXPECT_EQ(r->Pixels, expected);
  UpdateUntilReady();
  // The request allocated by hand counts as well: it is delivered with its batch although nothing
  // was drawn for it.
  EXPECT_EQ(h.calls.size(), 52u);
}

// A request is drawn whole in one go, so its texels must land right wherever it starts: at the
// first texel, across the end of a row (the point, then the area) and in the buffer's last texels.
TEST_F(ReaderGlTest, RequestsReadTheSameWhereverTheirTexelsFallInTheBuffer) {
  RivoSimulation& sim = MakeSimulation(8, 6);
  const RivoCpuModel m = KnownState(8, 6);
  WriteState(sim, m);
  const float pi = 3.25f, pj = 2.5f;
  const engine::IntRect rect{1, 1, 6, 3};
  // From 253 the point takes 253 to 257 and crosses the row end. From 248 it ends at 252 and the
  // area crosses with 253 to 258. The last start leaves exactly the 5 + 6 texels that both need.
  constexpr int kStarts[] = {0, 253, 248, RivoReader::CAPACITY - 11};
  for (const int start : kStarts) {
    SCOPED_TRACE("point request at texel " + std::to_string(start));
    RecordingHandler filler, point, area;
    if (start > 0) {
      // A request without draws moves the next free texel to the wanted start. This works because
      // each round begins with an empty batch, the one before having been delivered.
      RivoReader* taken = RivoReader::InitStart(sim, filler);
      for (int k = 0; k < start; ++k) taken->AllocatePixel();
    }
    ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(pi, 0.0f, pj), &point));
    ASSERT_NE(RivoReader::SampleFluidAreaDepth(&sim, rect, &area), nullptr);
    EXPECT_EQ(RivoReader::FreeTexels(), RivoReader::CAPACITY - start - 5 - rect.width);
    UpdateUntilReady();
    ASSERT_EQ(point.calls.size(), 1u);
    ASSERT_EQ(area.calls.size(), 1u);
    const auto& c = point.calls[0];
    const float ground = 1.0f + 0.5f * pi + 0.25f * pj;
    EXPECT_NEAR(c[0].b, ground, 1e-4f) << "motion";
    EXPECT_NEAR(c[1].a, 2.0f + 0.1f * pi, 1e-5f) << "normal";
    ExpectColor(c[2], Color(pi / 8.0f, pj / 8.0f, 0.5f, 1.0f), 1e-5f, "colour");
    ExpectColor(c[3], Color(0.1f * pi, 0.5f, 0.25f, 0.125f * pj), 1e-5f, "material");
    ExpectColor(c[4], Color(0.75f, 0.1f * pj, 0.5f, 0.25f), 1e-5f, "foam");
    for (int k = 0; k < rect.width; ++k) {
      // The depth of the known state does not vary with the row, so three rows sum to three times
      // any one of them.
      EXPECT_NEAR(area.calls[0][k].b, 3.0f * m.Depth(rect.x + k, 0), 1e-5f) << "column " << rect.x + k;
    }
  }
}

TEST_F(ReaderGlTest, ResultsArriveInALaterUpdateAndRequestsMadeInFlightJoinTheNextBatch) {
  if (!device_->Caps().asyncReadback) GTEST_SKIP() << "no asynchronous read-back on this device";
  RivoSimulation& sim = MakeSimulation(4, 4);
  sim.ReplaceFluids(1.5f, Color(0, 0, 0, 1), 0, 0, 0, 0, 0);
  RecordingHandler first, second;
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &first));
  EXPECT_TRUE(RivoReader::Ready()) << "collecting, nothing in flight yet";
  // This call sends the batch. From here until delivery the reader is not ready, and new requests
  // collect separately.
  RivoReader::Update();
  EXPECT_TRUE(first.calls.empty()) << "never inside the call that sent the batch";
  EXPECT_FALSE(RivoReader::Ready());
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(2, 0, 2), &second));
  // The waiting count covers the request in flight, the added count the one collected since. Both
  // are 1, for different requests.
  EXPECT_EQ(RivoReader::WaitingCount(), 1);
  EXPECT_EQ(RivoReader::AddedCount(), 1);
  UpdateUntilReady();
  ASSERT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(second.calls.empty()) << "the second request waits for the next batch";
  EXPECT_EQ(RivoReader::AddedCount(), 1);
  // The first delivery left the second request unsent; this update sends it and the next call
  // carries it through to delivery.
  RivoReader::Update();
  UpdateUntilReady();
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_FLOAT_EQ(second.calls[0][1].a, 1.5f);
  EXPECT_EQ(RivoReader::BatchCount(), 2u);
}

// The batch in flight is read straight from the shared buffer. A request drawn over it before the
// result arrived must keep what a lost read-back falls back to: the batch's own values.
TEST_F(ReaderGlTest, ALostReadBackDeliversTheBatchEvenAfterTheNextRequestsDrewOverIt) {
  if (!device_->Caps().asyncReadback) GTEST_SKIP() << "no asynchronous read-back on this device";
  RivoSimulation& sim = MakeSimulation(8, 6);
  WriteState(sim, KnownState(8, 6));
  RecordingHandler first, second;
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &first));
  RivoReader::Update();
  ASSERT_FALSE(RivoReader::Ready());
  // The batch sent left the buffer's allocation starting over, so this request draws on the texels
  // the first one used.
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(6, 0, 4), &second)) << "the same texels, other values";
  engine::gfx::ReadbackQueue& queue = device_->Readback();
  // The test has no id for the reader's read-back, so it tries the ids in turn and cancels those
  // still pending. That makes the result in flight a lost one.
  for (engine::gfx::ReadbackId id = 1; id < 100000; ++id)
    if (queue.IsPending(id)) queue.Cancel(id);
  UpdateUntilReady();
  ASSERT_EQ(first.calls.size(), 1u);
  // Cell (1, 1) holds 1/8 in red and green and cell (6, 4) holds 6/8 and 4/8, so values of the
  // second request could not pass for the first.
  ExpectColor(first.calls[0][2], Color(1.0f / 8.0f, 1.0f / 8.0f, 0.5f, 1.0f), 1e-5f, "first colour");
  RivoReader::Update();
  UpdateUntilReady();
  ASSERT_EQ(second.calls.size(), 1u);
  ExpectColor(second.calls[0][2], Color(6.0f / 8.0f, 4.0f / 8.0f, 0.5f, 1.0f), 1e-5f, "second colour");
}

TEST_F(ReaderGlTest, WithoutAsynchronousReadBackHandlersRunInTheUpdateOfTheirBatch) {
  RivoSimulation& sim = MakeSimulation(4, 4);
  sim.ReplaceFluids(0.75f, Color(0, 0, 0, 1), 0, 0, 0, 0, 0);
  // Forces the synchronous path even on a device that can read back asynchronously, so the test
  // needs no skip. One update then both sends and delivers, and leaves the reader ready.
  RivoReader::SetForceSynchronous(true);
  RecordingHandler h;
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &h));
  RivoReader::Update();
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_FLOAT_EQ(h.calls[0][1].a, 0.75f);
  EXPECT_TRUE(RivoReader::Ready());
}

TEST_F(ReaderGlTest, RequestsThatFailTheirPreconditionsDrawNothing) {
  RivoSimulation& sim = MakeSimulation(4, 4);
  RivoSimulation& idle = MakeSimulation(4, 4, /*start=*/false);
  RecordingHandler h;
  // In turn: no simulation, one that was not started, no handler, an area without width, one
  // without height, and a shaped area on the simulation not started.
  EXPECT_FALSE(RivoReader::SampleFluid(nullptr, Vec3(0), &h));
  EXPECT_FALSE(RivoReader::SampleFluid(&idle, Vec3(0), &h));
  EXPECT_FALSE(RivoReader::SampleFluid(&sim, Vec3(0), nullptr));
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, {0, 0, 0, 3}, &h), nullptr);
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, {0, 0, 3, 0}, &h), nullptr);
  EXPECT_EQ(RivoReader::SampleFluidArea(&idle, {0, 0, 2, 2}, {}, RivoChannel::Alpha, engine::Mat4(1), {}, &h),
            nullptr);
  // Refusal has to come before anything is claimed: neither a request nor a texel may be left
  // behind in the batch.
  EXPECT_EQ(RivoReader::AddedCount(), 0);
  EXPECT_EQ(RivoReader::FreeTexels(), RivoReader::CAPACITY);
}

class CapacityTest : public ReaderGlTest {
 protected:
  // Takes all but `free` texels of the batch with one request that draws nothing.
  RivoReader* Fill(RivoSimulation& sim, RecordingHandler& h, int free) {
    // Meant for an empty batch, since the loop counts from the full capacity; the check after it
    // fails if texels were already taken. The handler must outlive the delivery to be called with
    // these texels.
    RivoReader* filler = RivoReader::InitStart(sim, h);
    for (int k = 0; k < RivoReader::CAPACITY - free; ++k) filler->AllocatePixel();
    EXPECT_EQ(RivoReader::FreeTexels(), free);
    return filler;
  }
};

TEST_F(CapacityTest, ARequestThatDoesNotFitWholeIsRefusedAndTheLastTexelsReadCorrectly) {
  RivoSimulation& sim = MakeSimulation(8, 4);
  RivoCpuModel m(8, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 8; ++i) m.Depth(i, j) = float(i + 1);
  WriteState(sim, m);
  RecordingHandler filler, point, area, late;
  Fill(sim, filler, 3);
  engine::LogCapture log;
  // A point needs its five texels together. It is turned away without using the three that are
  // left, which the area below then takes.
  EXPECT_FALSE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &point)) << "five texels, three left";
  ASSERT_NE(RivoReader::SampleFluidAreaDepth(&sim, {5, 0, 3, 4}, &area), nullptr) << "three fit exactly";
  EXPECT_EQ(RivoReader::FreeTexels(), 0);
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, {0, 0, 1, 4}, &late), nullptr);
  // Both refusals are counted, but they fall in the same full batch and so share one warning.
  EXPECT_EQ(RivoReader::RefusedCount(), 2u);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1) << "one warning per full batch";
  UpdateUntilReady();
  ASSERT_EQ(filler.calls.size(), 1u);
  EXPECT_EQ(filler.calls[0].size(), std::size_t(RivoReader::CAPACITY - 3));
  EXPECT_TRUE(point.calls.empty());
  EXPECT_TRUE(late.calls.empty());
  ASSERT_EQ(area.calls.size(), 1u);
  ASSERT_EQ(area.calls[0].size(), 3u);
  // Columns 5 to 7 are 6, 7 and 8 deep over four rows, so the sums are 24, 28 and 32.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(area.calls[0][k].b, 4.0f * float(6 + k)) << "texel " << 65533 + k;
  // The next batch has room again.
  EXPECT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &point));
}

TEST_F(CapacityTest, ABeforeAndAfterPairIsAcceptedOnlyWhenBothHalvesFit) {
  RivoSimulation& sim = MakeSimulation(8, 4);
  sim.ReplaceFluids(0.5f, Color(0, 0, 0, 1), 0, 0, 0, 0, 0);
  RecordingHandler filler, pair, other;
  Fill(sim, filler, 10);
  const engine::IntRect six{0, 0, 6, 4}, four{2, 0, 4, 4};
  // The last argument reserves texels for a second half, and the request is accepted only if both
  // fit: 6 + 6 is more than 10.
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, six, &pair, nullptr, 6), nullptr) << "12 texels, 10 left";
  EXPECT_EQ(RivoReader::FreeTexels(), 10) << "a refused request takes nothing";
  // Takes four texels and reserves four more, which leaves two of the ten free.
  RivoReader* before = RivoReader::SampleFluidAreaDepth(&sim, four, &pair, nullptr, 4);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->ReservedTexels(), 4);
  EXPECT_EQ(RivoReader::FreeTexels(), 2);
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, {0, 0, 3, 4}, &other), nullptr) << "the reserve is not free";
  // Passing the earlier request appends to it. The texels come out of its reserve, so the free
  // count stays at 2 and the same pointer is returned.
  RivoReader* after = RivoReader::SampleFluidAreaDepth(&sim, four, &pair, before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(before->ReservedTexels(), 0);
  EXPECT_EQ(RivoReader::FreeTexels(), 2);
  UpdateUntilReady();
  // Both halves arrive in a single call, four texels each. Four rows of depth 0.5 give 2 in every
  // one.
  ASSERT_EQ(pair.calls.size(), 1u);
  ASSERT_EQ(pair.calls[0].size(), 8u);
  for (const Color& c : pair.calls[0]) EXPECT_FLOAT_EQ(c.b, 2.0f);
  // Appending to a request of a batch already sent is refused.
  engine::LogCapture log;
  EXPECT_EQ(RivoReader::SampleFluidAreaDepth(&sim, four, &pair, before), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
}

TEST_F(ReaderGlTest, AReceiverOrSimulationGoneWhileItsReadIsInFlightIsNeverCalled) {
  if (!device_->Caps().asyncReadback) GTEST_SKIP() << "no asynchronous read-back on this device";
  RivoSimulation& sim = MakeSimulation(4, 4);
  RivoSimulation& doomed = MakeSimulation(4, 4);
  // On the heap so that it can be destroyed while its read is in flight.
  auto plain = std::make_unique<RecordingHandler>();
  RecordingHandler survivor, ofDoomed;
  RivoSample& component = RivoSample::Create(Rt());
  int componentCalls = 0;
  // Both events are counted, so a delivery to the destroyed component would show whether it read
  // liquid or not.
  component.OnSampled().AddListener([&](RivoSample&) { ++componentCalls; });
  component.OnSampledNothing().AddListener([&](RivoSample&) { ++componentCalls; });

  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), plain.get()));
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &component));
  ASSERT_TRUE(RivoReader::SampleFluid(&sim, Vec3(1, 0, 1), &survivor));
  // All four requests share one batch, so dropping three of them must not cost the survivor its
  // result.
  ASSERT_TRUE(RivoReader::SampleFluid(&doomed, Vec3(1, 0, 1), &ofDoomed));
  RivoReader::Update();
  ASSERT_FALSE(RivoReader::Ready()) << "the batch is in flight";
  // Three ways to go away: the plain handler, the object of a component, and the simulation that
  // was read, whose own handler still exists.
  plain.reset();
  Rt().DestroyImmediate(component.Object());
  Rt().DestroyImmediate(doomed.Object());
  UpdateUntilReady();
  EXPECT_EQ(componentCalls, 0);
  EXPECT_TRUE(ofDoomed.calls.empty());
  EXPECT_EQ(survivor.calls.size(), 1u);
}

}  // namespace
}  // namespace RIVO
