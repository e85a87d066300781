// The simulation's grid, matrices, formats and spatial queries, and the shared GPU helpers.
#include <cmath>
#include <string>

#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_common.h"

namespace RIVO::testing {
namespace {

using engine::Vec3;
using engine::gfx::TextureFormat;

// Checks the components separately and without aborting, so one bad matrix shows all its wrong
// axes at once. The tolerance is absolute, not relative to the size of the values.
void ExpectVec3(const Vec3& actual, const Vec3& expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

class RivoGridGl : public FluidGlTest {};

// Runs each case on a fresh simulation: settings first, then StartUp(), then the resulting column
// counts, spacing, bounds and texture size. A case with nx 0 expects a simulation that stays
// inactive, and its queries must give empty answers.
TEST_F(RivoGridGl, GridFollowsTheSettings) {
  struct Case {
    const char* name;
    Vec3 size;
    float separation, resolution;
    bool center, stretch;
    int nx, nz;
    float sepX, minX, maxX, minZ;
  };
  // The expected counts are the size divided by the spacing, rounded half to even, plus one, since
  // columns stand on both edges. Resolution counts columns per unit of area: 4 halves the spacing,
  // so 100 / 0.5 + 1 = 201. Stretching then refits the spacing to the size: 2.5 rounds to 2
  // intervals of 1.25, and 3.5 to 4 of 0.875. Without it, 10.3 keeps the spacing of 1 and the grid
  // ends at 10.
  const Case kCases[] = {
      {"defaults", {100, 0, 100}, 1, 1, false, true, 101, 101, 1, 0, 100, 0},
      {"resolution 4", {100, 0, 100}, 1, 4, false, true, 201, 201, 0.5f, 0, 100, 0},
      {"2.5 rounds to even", {2.5f, 0, 4}, 1, 1, false, true, 3, 5, 1.25f, 0, 2.5f, 0},
      {"3.5 rounds to even", {3.5f, 0, 4}, 1, 1, false, true, 5, 5, 0.875f, 0, 3.5f, 0},
      {"no stretch keeps the spacing", {10.3f, 0, 4}, 1, 1, false, false, 11, 5, 1, 0, 10, 0},
      {"centred", {10, 0, 6}, 1, 1, true, true, 11, 7, 1, -5, 5, -3},
      {"too small never activates", {0.4f, 0, 4}, 1, 1, false, true, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RivoSimulation& sim = RivoSimulation::Create(Rt());
    sim.SetSize(c.size);
    sim.SetSeparation(c.separation);
    sim.SetResolution(c.resolution);
    sim.SetCenter(c.center);
    sim.SetStretch(c.stretch);
    sim.SetHeightLayers(0);
    sim.StartUp();
    EXPECT_EQ(sim.Activated(), c.nx > 0);
    if (c.nx == 0) {
      // The estimate needs no activation: 0.4 rounds to 0 intervals, which leaves one column. The
      // points queried below lie within the configured 0.4 x 4 area, so they are turned down for
      // the missing grid and not for their position.
      EXPECT_EQ(sim.EstimatedColumnCount().x, 1);
      EXPECT_EQ(RivoSimulation::FindSimulation(Vec3(0.2f, 0, 1)), nullptr);
      EXPECT_TRUE(sim.CalculatePixelRect(engine::Bounds{Vec3(0), Vec3(1)}).Empty());
      EXPECT_FALSE(sim.GetOverlapXZ(Vec3(0.2f, 0, 1)));
      // Destroyed before the next case, because FindSimulation() searches the whole runtime and a
      // leftover active grid would answer instead of nullptr.
      Rt().DestroyImmediate(sim.Object());
      continue;
    }
    EXPECT_EQ(sim.ColumnCount(), engine::IVec3(c.nx, 0, c.nz));
    EXPECT_NEAR(sim.ColumnSeparation().x, c.sepX, 1e-6f);
    EXPECT_EQ(sim.ColumnSeparation().y, 0.0f);
    ExpectVec3(sim.ColumnMin(), Vec3(c.minX, 0, c.minZ));
    EXPECT_NEAR(sim.ColumnMax().x, c.maxX, 1e-5f);
    // One texel per column: x runs along the texture's width and z along its height.
    const auto* desc = device_->Describe(sim.CurrentRivoDataC());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->width, c.nx);
    EXPECT_EQ(desc->height, c.nz);
    Rt().DestroyImmediate(sim.Object());
  }
}

// Only A and E are set to half precision; the other formats checked here show what the untouched
// settings give.
TEST_F(RivoGridGl, TexturesTakeTheFormatsOfTheirPrecision) {
  RivoSimulation& sim = RivoSimulation::Create(Rt());
  sim.SetSize(Vec3(8, 0, 8));
  sim.SetHeightLayers(0);
  sim.SetPrecisionA(FloatPrecision::Half);
  sim.SetPrecisionE(Precision01::Half);
  sim.SetCustomData(CustomDataType::One);
  sim.StartUp();
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataA())->format, TextureFormat::RG16F);
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataB())->format, TextureFormat::RGBA32F);
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataC())->format, TextureFormat::R32F);
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataD())->format, TextureFormat::RGBA8);
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataE())->format, TextureFormat::RGBA16F);
  EXPECT_EQ(device_->Describe(sim.CurrentRivoDataF())->format, TextureFormat::RG8);

  // Values outside the enumerations: 8-bit R for the R choosers, 8-bit RGBA for the others.
  const auto badFloat = static_cast<FloatPrecision>(7);
  // The format choosers are overloaded on the two precision types, so each type needs its own
  // out-of-range value to reach its fallback.
  const auto bad01 = static_cast<Precision01>(7);
  EXPECT_EQ(RivoSimulation::GetFormatR(badFloat), TextureFormat::R8);
  EXPECT_EQ(RivoSimulation::GetFormatRG(badFloat), TextureFormat::RGBA8);
  EXPECT_EQ(RivoSimulation::GetFormatRGBA(bad01), TextureFormat::RGBA8);
  EXPECT_EQ(RivoSimulation::GetFormatR(bad01), TextureFormat::R8);
  EXPECT_EQ(RivoSimulation::GetFormatRG(Precision01::Full), TextureFormat::RG32F);
  // GetFormatF() answers from the present setting, so a change made after StartUp() shows in its
  // result.
  sim.SetCustomData(static_cast<CustomDataType>(2));
  EXPECT_EQ(sim.GetFormatF(), TextureFormat::RGBA8);
}

// On a moved, turned and scaled node: column (3, 7) at height h maps to pixel (3, 7, -h), the
// first and last columns to coordinates 0 and 1, and the inverses take both back.
TEST_F(RivoGridGl, MatricesMapColumnsToPixelsAndCoordinates) {
  // Position, turn and scale all differ from the identity, so a matrix that leaves one out or
  // applies them in the wrong order gives other pixels.
  RivoSimulation& sim = RivoSimulation::Create(Rt(), 0, nullptr, Vec3(3, 1, -2),
                                               engine::math::EulerToQuat(Vec3(0, 30, 0)), Vec3(2));
  sim.SetSize(Vec3(20, 0, 10));
  sim.SetResolution(4);
  sim.SetCenter(true);
  sim.SetHeightLayers(0);
  sim.StartUp();
  const Vec3 sep = sim.ColumnSeparation();
  const auto& t = sim.Transform();
  const float h = 1.5f;
  // The spacing is 0.5 in the node's space, so column (3, 7) stands at x = -10 + 1.5 = -8.5 and z
  // = -5 + 3.5 = -1.5. The height is in that space too: the pixel's third value is -1.5, untouched
  // by the scale of 2.
  const Vec3 world = t.PointToWorld(Vec3(sim.ColumnMin().x + 3 * sep.x, h, sim.ColumnMin().z + 7 * sep.z));
  ExpectVec3(Vec3(sim.GetWorldToPixelMatrix() * engine::Vec4(world, 1)), Vec3(3, 7, -h));
  ExpectVec3(Vec3(sim.GetPixelToWorldMatrix() * engine::Vec4(3, 7, -h, 1)), world);

  const Vec3 first = t.PointToWorld(sim.ColumnMin());
  const Vec3 last = t.PointToWorld(sim.ColumnMax());
  ExpectVec3(Vec3(sim.GetWorldToCoordMatrix() * engine::Vec4(first, 1)), Vec3(0, 0, 0));
  ExpectVec3(Vec3(sim.GetWorldToCoordMatrix() * engine::Vec4(last, 1)), Vec3(1, 1, 0));
  ExpectVec3(Vec3(sim.GetCoordToWorldMatrix() * engine::Vec4(1, 1, 0, 1)), last);

  // The matrices follow the node every frame.
  sim.Object().Transform().SetPosition(Vec3(10, 0, 10));
  fixture_->StepFrames(1);
  // ColumnMin() is in the node's space and does not change with the move; only PointToWorld()
  // brings in the new position.
  const Vec3 moved = sim.Transform().PointToWorld(sim.ColumnMin());
  ExpectVec3(Vec3(sim.GetWorldToPixelMatrix() * engine::Vec4(moved, 1)), Vec3(0, 0, 0));
}

TEST_F(RivoGridGl, PixelRectOfABox) {
  RivoSimulation& sim = MakeSimulation(101, 101);
  // Unturned: pixels 10.2 .. 20.7 in x give x = 10 and width ceil(21.2) - 10 = 12.
  const engine::IntRect r =
      sim.CalculatePixelRect(engine::Bounds::FromMinMax(Vec3(10.2f, -1, 5.0f), Vec3(20.7f, 1, 6.0f)));
  // The same rule in z: 5.0 .. 6.0 gives y = 5 and height ceil(6.5) - 5 = 2.
  EXPECT_EQ(r, (engine::IntRect{10, 5, 12, 2}));
  // Clamped to the texture.
  EXPECT_EQ(sim.CalculatePixelRect(engine::Bounds::FromMinMax(Vec3(-5, 0, 95), Vec3(3, 0, 130))),
            (engine::IntRect{0, 95, 4, 6}));
}

// A grid turned against the world axes still gets a rectangle that holds every corner of the box.
TEST_F(RivoGridGl, PixelRectCoversTheBoxOnATurnedGrid) {
  // 90 degrees swaps the axes and 180 reverses them, so the box's minimum corner no longer gives
  // the smallest pixel; 45 and 250 take the extremes from different corners.
  for (float yaw : {45.0f, 90.0f, 180.0f, 250.0f}) {
    SCOPED_TRACE("yaw " + std::to_string(yaw));
    RivoSimulation& sim = RivoSimulation::Create(Rt(), 0, nullptr, Vec3(0), engine::math::EulerToQuat(Vec3(0, yaw, 0)),
                                                 Vec3(1));
    sim.SetSize(Vec3(100, 0, 100));
    // Centred, the grid reaches 50 units each way, so the box stays well inside at every yaw and
    // clamping can't cut the rectangle.
    sim.SetCenter(true);
    sim.SetHeightLayers(0);
    sim.StartUp();
    const engine::Bounds box = engine::Bounds::FromMinMax(Vec3(3, -1, -8), Vec3(9, 2, -2));
    const engine::IntRect r = sim.CalculatePixelRect(box);
    ASSERT_FALSE(r.Empty());
    for (int k = 0; k < 8; ++k) {
      // The bits of k choose the maximum or minimum in x, y and z: k = 5 is (9, -1, -2).
      const Vec3 corner((k & 1) ? 9.0f : 3.0f, (k & 2) ? 2.0f : -1.0f, (k & 4) ? -2.0f : -8.0f);
      const engine::Vec4 p = sim.GetWorldToPixelMatrix() * engine::Vec4(corner, 1);
      EXPECT_GE(p.x, static_cast<float>(r.x));
      EXPECT_LE(p.x, static_cast<float>(r.x + r.width));
      EXPECT_GE(p.y, static_cast<float>(r.y));
      EXPECT_LE(p.y, static_cast<float>(r.y + r.height));
    }
    Rt().DestroyImmediate(sim.Object());
  }
}

TEST_F(RivoGridGl, FindSimulationPicksTheNearestGridFirstEnabledOnTies) {
  RivoSimulation& tiny = RivoSimulation::Create(Rt());  // never activates
  tiny.SetSize(Vec3(0.4f, 0, 0.4f));
  tiny.StartUp();
  // With no activated grid to choose from, the search hands back the current simulation it was
  // given, even an inactive one.
  EXPECT_EQ(RivoSimulation::FindSimulation(Vec3(0), &tiny), &tiny);  // nothing activated: current back

  RivoSimulation& a = MakeSimulation(11, 11);
  RivoSimulation& b = RivoSimulation::Create(Rt(), 0, nullptr, Vec3(20, 0, 0), engine::Quat(1, 0, 0, 0), Vec3(1));
  b.SetSize(Vec3(10, 0, 10));
  b.SetHeightLayers(0);
  b.StartUp();
  struct Case {
    Vec3 point;
    RivoSimulation* expected;
  };
  // Grid a covers x 0..10 and b 20..30. x = 15 is 5 from both and goes to a, enabled first; x = 16
  // is 6 from a and 4 from b. Height plays no part.
  const Case kCases[] = {{{5, 3, 5}, &a}, {{25, -3, 5}, &b}, {{15, 0, 5}, &a}, {{16, 0, 5}, &b}, {{-40, 0, 50}, &a}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.point.x));
    EXPECT_EQ(RivoSimulation::FindSimulation(c.point), c.expected);
    // An inactive current simulation has no say once others are activated.
    EXPECT_EQ(RivoSimulation::FindSimulation(c.point, &tiny), c.expected);
  }
  // The point lies inside a, yet b is returned: distance isn't compared when the current one is
  // activated.
  EXPECT_EQ(RivoSimulation::FindSimulation(Vec3(5, 0, 5), &b), &b);  // an activated current wins

  // The border itself counts as inside, and the height of 50 is ignored.
  EXPECT_TRUE(a.GetOverlapXZ(Vec3(10, 50, 0)));
  EXPECT_FALSE(a.GetOverlapXZ(Vec3(10.01f, 0, 0)));
  EXPECT_EQ(a.GetOverlapXZ(Vec3(10.01f, 0, 0), 100.0f), 0.0f);
  // The point is 3 past the maximum in x and 4 in z, so the distance is 5; y = 99 is left out.
  EXPECT_FLOAT_EQ(RivoSimulation::CalculateDistanceXZ(Vec3(0), Vec3(10), Vec3(13, 99, 14)), 5.0f);
  EXPECT_FLOAT_EQ(RivoSimulation::CalculateDistanceXZ(Vec3(0), Vec3(10), Vec3(3, 99, 4)), 0.0f);
}

TEST_F(RivoGridGl, SnapPixel255AndScalarHelpers) {
  float counter = 2.55f;
  // Only whole steps of 1/255 are paid out: 2.55 gives 2 and keeps 0.55 in the counter. The next
  // call finds less than one step, returns 0 and leaves the rest to build up.
  EXPECT_FLOAT_EQ(RivoSimulation::SnapPixel255(counter, 1), 2.0f / 255.0f);
  EXPECT_NEAR(counter, 0.55f, 1e-6f);
  EXPECT_EQ(RivoSimulation::SnapPixel255(counter, 1), 0.0f);
  EXPECT_NEAR(counter, 0.55f, 1e-6f);

  using VX::Common::VxHelper;
  EXPECT_EQ(RivoCommon::ChannelToVector(static_cast<RivoChannel>(7)), engine::Vec4(0));
  EXPECT_EQ(RivoCommon::ChannelToVector(RivoChannel::Blue), engine::Vec4(0, 0, 1, 0));
  EXPECT_EQ(VxHelper::Divide(5, 0), 0.0f);
  // A negative first argument means the full step at once and zero means no movement; the positive
  // one gives 1 - exp(-1), about 0.632.
  EXPECT_EQ(VxHelper::DampenFactor(-1, 3), 1.0f);
  EXPECT_EQ(VxHelper::DampenFactor(0, 3), 0.0f);
  EXPECT_FLOAT_EQ(VxHelper::DampenFactor(1, 1), 1.0f - std::exp(-1.0f));
  // The result takes the divisor's sign, unlike std::fmod, which would give -1 here.
  EXPECT_EQ(VxHelper::Mod(-1, 4), 3.0f);
  EXPECT_EQ(VxHelper::Mod(5, 4), 1.0f);
  EXPECT_EQ(VxHelper::UniformScale(Vec3(-2, -3, -1)), -1.0f);
  const engine::Bounds world = RivoCommon::CalculateWorldBounds(
      glm::translate(engine::Mat4(1.0f), Vec3(1, 2, 3)) * glm::mat4_cast(engine::math::EulerToQuat(Vec3(0, 45, 0))),
      engine::Bounds{Vec3(0), Vec3(1)});
  ExpectVec3(world.center, Vec3(1, 2, 3));
  // A box of half size 1 turned by 45 degrees about y reaches cos 45 + sin 45 = sqrt(2) in x and
  // z, while y stays 1.
  ExpectVec3(world.extents, Vec3(std::sqrt(2.0f), 1, std::sqrt(2.0f)));
}

TEST_F(RivoGridGl, ReplaceWritesOnlyItsRectangle) {
  auto target = device_->Pool().Get({.width = 1024, .height = 1, .format = TextureFormat::RGBA32F});
  ASSERT_TRUE(target);
  RivoReplace::Replace(target, {}, engine::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
  // A single texel in a wide row shows any offset or spill at its neighbours. The values above 1
  // must arrive unclamped in the float format.
  RivoReplace::Replace(target, engine::IntRect{5, 0, 1, 1}, {}, engine::Vec4(9, 8, 7, 6));
  const auto texels = Read(target);
  for (int x = 0; x < 1024; ++x) {
    const engine::Color c = texels.GetPixel(x, 0);
    const engine::Color expected = x == 5 ? engine::Color(9, 8, 7, 6) : engine::Color(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_EQ(c, expected) << "texel " << x;
  }
  device_->Pool().Release(target);
}

TEST_F(RivoGridGl, ReplaceFromATextureAndCropCopyTexelForTexel) {
  auto target = device_->Pool().Get({.width = 16, .height = 8, .format = TextureFormat::RG32F});
  RivoReplace::Replace(target, {}, engine::Vec4(0));
  // Each texel holds its own coordinates, so a shifted, flipped or filtered copy shows in the
  // values.
  engine::gfx::CpuTexture patch(4, 3, TextureFormat::RGBA32F);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) patch.SetPixel(i, j, engine::Color(float(i), float(j), 0, 0));
  auto texture = device_->CreateTexture(patch, engine::gfx::FilterMode::Point);
  ASSERT_TRUE(texture.Ok());
  // Part of the rectangle lies outside the target: those texels are simply not drawn.
  RivoReplace::Replace(target, engine::IntRect{13, 6, 4, 3}, engine::gfx::TextureBinding{.texture = texture.Value()},
                       engine::Vec4(1, 2, 1, 1));
  const auto texels = Read(target);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 13 && y >= 6;
      // The colour multiplies the texture, doubling green: target texel (14, 7) takes patch texel
      // (1, 1) and reads (1, 2). The target stores two channels, so blue reads 0 and alpha 1.
      const engine::Color expected = inside ? engine::Color(float(x - 13), 2.0f * float(y - 6), 0, 1) : engine::Color(0, 0, 0, 1);
      ASSERT_EQ(texels.GetPixel(x, y), expected) << x << "," << y;
    }
  device_->DestroyTexture(texture.Value());

  // The crop takes the rectangle's size and the source's format. It comes from the pool, so the
  // caller has to release it. This rectangle includes one column and one row the patch didn't
  // touch.
  auto crop = RivoCrop::CropToTemporary(target, engine::IntRect{12, 5, 4, 3});
  ASSERT_TRUE(crop);
  EXPECT_EQ(device_->Describe(crop)->width, 4);
  EXPECT_EQ(device_->Describe(crop)->format, TextureFormat::RG32F);
  const auto cropped = Read(crop);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(cropped.GetPixel(x, y), texels.GetPixel(12 + x, 5 + y)) << x << "," << y;
  device_->Pool().Release(crop);
  device_->Pool().Release(target);
}

TEST_F(RivoGridGl, ActiveTargetsNestAndBuffersLeaveNothingBehind) {
  using VX::Common::VxHelper;
  auto a = device_->Pool().Get({.width = 4, .height = 4, .format = TextureFormat::RGBA8});
  auto b = device_->Pool().Get({.width = 4, .height = 4, .format = TextureFormat::RGBA8});
  device_->SetActive(a);
  // BeginActive() remembers the target it replaces and EndActive() restores it, so the pairs must
  // balance: from a, then b, then a again, the two ends lead back to b and to a.
  VxHelper::BeginActive(b);
  VxHelper::BeginActive(a);
  VxHelper::EndActive();
  EXPECT_EQ(device_->Active().colors.at(0), b);
  VxHelper::EndActive();
  EXPECT_EQ(device_->Active().colors.at(0), a);
  device_->SetActive(engine::gfx::RenderTarget{});

  // The baseline already counts a and b, which stay in use until the end of the test.
  const int inUse = device_->Pool().InUseCount();
  // Size4 is a shared buffer, not a local one, so it must be emptied before the test ends.
  RivoBuffer& buffer = RivoBuffer::Size4;
  // Set() stores the source and takes one temporary from the pool for each slot. Odd slots hold b,
  // which the check after the inversion relies on.
  for (int i = 0; i < 4; ++i) buffer.Set(i, i % 2 == 0 ? a : b);
  EXPECT_EQ(device_->Pool().InUseCount(), inUse + 4);
  buffer.SetRenderTargets();
  EXPECT_EQ(device_->Active().colors.size(), 4u);
  EXPECT_EQ(device_->Active().colors[1], buffer.TempTextures[1]);
  // Inverting swaps sources and temporaries before binding, so slot 1 now draws into b, its former
  // source.
  buffer.InvertAndSetRenderTargets();
  EXPECT_EQ(device_->Active().colors[1], b);
  device_->SetActive(engine::gfx::RenderTarget{});
  // Even after the swap, only the four pooled temporaries go back; a and b still belong to the
  // test and are released below.
  buffer.ReleaseAll();
  EXPECT_EQ(device_->Pool().InUseCount(), inUse);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(buffer.SourceTextures[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(buffer.TempTextures[static_cast<std::size_t>(i)]);
  }
  device_->Pool().Release(a);
  device_->Pool().Release(b);
}

}  // namespace
}  // namespace RIVO::testing
