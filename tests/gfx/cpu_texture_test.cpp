// CPU textures: texel formats, bilinear sampling convention, PNG round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gfx/cpu_texture.h"

namespace engine::gfx {
namespace {

// Texel centres sit at half-texel offsets, so the position along a row is u * width - 0.5, clamped
// to the row. At width 2, u = 0.375 gives 0.25, a quarter of the way from texel 0 to texel 1.
TEST(CpuTexture, BilinearSamplingFollowsTexelCentresWithClampedEdges) {
  // 2x2: bottom row 0 and 1, top row 2 and 3 (red channel).
  CpuTexture t(2, 2, TextureFormat::R32F);
  // Red is x + 2y, so each expected value follows from the clamped position: (0.5, 0.5) in texels
  // gives 0.5 + 2 * 0.5 = 1.5.
  t.SetPixel(0, 0, Color(0, 0, 0));
  t.SetPixel(1, 0, Color(1, 0, 0));
  t.SetPixel(0, 1, Color(2, 0, 0));
  t.SetPixel(1, 1, Color(3, 0, 0));
  struct Case {
    float u, v, expected;
  };
  constexpr Case kCases[] = {
      {0.25f, 0.25f, 0.0f},   // centre of texel (0, 0)
      {0.75f, 0.25f, 1.0f},   // centre of texel (1, 0)
      {0.25f, 0.75f, 2.0f},   // row 1 is the top row
      {0.5f, 0.5f, 1.5f},     // between all four
      {0.5f, 0.25f, 0.5f},    // between the bottom two
      {0.0f, 0.0f, 0.0f},     // clamped below the first centre
      {1.0f, 1.0f, 3.0f},     // clamped above the last centre
      {-5.0f, 0.75f, 2.0f},   // far outside: clamps, no wrap
      {1e9f, 0.25f, 1.0f},
      {0.375f, 0.25f, 0.25f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "uv " << c.u << ", " << c.v);
    EXPECT_NEAR(t.GetPixelBilinear(c.u, c.v).r, c.expected, 1e-5f);
  }
}

TEST(CpuTexture, EachFormatStoresItsChannelsAndPrecision) {
  struct Case {
    TextureFormat format;
    int bytes;
    Color stored;  // what (1.25, -0.5, 0.3, 0.6) reads back as
    // Half an 8-bit step allows for rounding, 1e-3 for half-float precision, and 32-bit floats
    // must come back exactly.
    float tolerance;
  };
  // One channel lies above 1 and one below 0, so the 8-bit formats show their clamping while the
  // float formats keep both values.
  const Color in(1.25f, -0.5f, 0.3f, 0.6f);
  const Case cases[] = {
      {TextureFormat::RGBA8, 4, Color(1.0f, 0.0f, 0.3f, 0.6f), 0.5f / 255},
      {TextureFormat::R8, 1, Color(1.0f, 0.0f, 0.0f, 1.0f), 0.5f / 255},
      {TextureFormat::RG8, 2, Color(1.0f, 0.0f, 0.0f, 1.0f), 0.5f / 255},
      {TextureFormat::R16F, 2, Color(1.25f, 0.0f, 0.0f, 1.0f), 1e-3f},
      {TextureFormat::RG16F, 4, Color(1.25f, -0.5f, 0.0f, 1.0f), 1e-3f},
      {TextureFormat::RGBA16F, 8, Color(1.25f, -0.5f, 0.3f, 0.6f), 1e-3f},
      {TextureFormat::R32F, 4, Color(1.25f, 0.0f, 0.0f, 1.0f), 0.0f},
      {TextureFormat::RG32F, 8, Color(1.25f, -0.5f, 0.0f, 1.0f), 0.0f},
      {TextureFormat::RGBA32F, 16, Color(1.25f, -0.5f, 0.3f, 0.6f), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    CpuTexture t(3, 2, c.format);
    // Six texels with no row padding, which three-texel rows of one or two bytes per texel would
    // reveal.
    EXPECT_EQ(static_cast<int>(t.RawData().size()), 6 * c.bytes);
    t.SetPixel(2, 1, in);
    const Color got = t.GetPixel(2, 1);
    EXPECT_NEAR(got.r, c.stored.r, c.tolerance);
    EXPECT_NEAR(got.g, c.stored.g, c.tolerance);
    EXPECT_NEAR(got.b, c.stored.b, c.tolerance);
    EXPECT_NEAR(got.a, c.stored.a, c.tolerance);
    // An untouched texel reads as zero. Alpha is 0 only where the format stores it; formats
    // without an alpha channel read it as 1.
    EXPECT_EQ(t.GetPixel(0, 0), Color(0, 0, 0, ChannelCount(c.format) == 4 ? 0.0f : 1.0f));
  }
}

TEST(CpuTexture, RawDataIsTightRowsFromTheBottom) {
  CpuTexture t(3, 2, TextureFormat::RG8);
  // 0.5 * 255 = 127.5 is stored as 128, so the conversion rounds instead of truncating.
  t.SetPixel(0, 1, Color(1.0f, 0.5f, 0, 0));
  const std::size_t at = (1 * 3 + 0) * 2;  // row 1, column 0, two bytes per texel
  EXPECT_EQ(t.RawData()[at], 255);
  EXPECT_EQ(t.RawData()[at + 1], 128);
  CpuTexture f(2, 1, TextureFormat::R32F);
  f.SetPixel(1, 0, Color(-3.5f, 0, 0));
  float v = 0;
  // The offset of 4 skips the one float of texel 0. Copying the bytes avoids reading them through
  // a float pointer.
  std::memcpy(&v, f.RawData().data() + 4, 4);
  EXPECT_EQ(v, -3.5f);
}

TEST(CpuTexture, HalfFloatsRoundTripAndHandleEdges) {
  // 65504 is the largest finite half, 6.1035156e-05 the smallest normal one and 5.9604645e-08 the
  // smallest subnormal. The tolerance is relative, so zero must be exact and the subnormal must
  // not be flushed to zero.
  for (float f : {0.0f, 1.0f, -2.5f, 65504.0f, 6.1035156e-05f, 5.9604645e-08f, 0.1f}) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(HalfToFloat(FloatToHalf(f)), f, std::fabs(f) * 1e-3f);
  }
  // Beyond the half range the result is infinity, not a clamp to 65504.
  EXPECT_TRUE(std::isinf(HalfToFloat(FloatToHalf(1e6f))));
  EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::nanf("")))));
  EXPECT_EQ(FloatToHalf(1.0f), 0x3c00);
}

TEST(CpuTexture, SetPixelsNeedsOneColourPerTexel) {
  CpuTexture t(2, 2);
  std::vector<Color> three(3, Color::White());
  // Three colours for four texels are refused through the return value.
  EXPECT_FALSE(t.SetPixels(three));
  std::vector<Color> four = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
  ASSERT_TRUE(t.SetPixels(four));
  EXPECT_EQ(t.GetPixels(), four);
  EXPECT_EQ(t.GetPixel(1, 0), Color(0, 1, 0)) << "row by row from the bottom";
}

TEST(Png, RoundTripKeepsAlphaAndOrientation) {
  // Alpha runs from 1/6 to 6/6 without repeating, so a flipped, mirrored or premultiplied image
  // cannot match the original bytes.
  CpuTexture t(3, 2, TextureFormat::RGBA8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) t.SetPixel(x, y, Color(x / 2.0f, static_cast<float>(y), 0.5f, (1 + x + 3 * y) / 6.0f));
  const std::vector<std::uint8_t> png = EncodePng(t);
  // A PNG starts with an eight-byte signature whose second to fourth bytes spell PNG.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  auto back = DecodeImage(png);
  ASSERT_TRUE(back.Ok()) << back.Error();
  ASSERT_EQ(back.Value().Width(), 3);
  ASSERT_EQ(back.Value().Height(), 2);
  EXPECT_TRUE(std::equal(t.RawData().begin(), t.RawData().end(), back.Value().RawData().begin()));
}

TEST(Png, FloatTexturesAreClampedAndBadBytesFailWithTheName) {
  CpuTexture f(1, 1, TextureFormat::RGBA32F);
  f.SetPixel(0, 0, Color(2.0f, -1.0f, 0.5f, 1.0f));
  auto back = DecodeImage(EncodePng(f));
  ASSERT_TRUE(back.Ok());
  // Values are clamped and scaled without a gamma curve: 2.0 becomes 255, -1.0 becomes 0 and 0.5
  // becomes 128.
  EXPECT_EQ(back.Value().RawData()[0], 255);
  EXPECT_EQ(back.Value().RawData()[1], 0);
  EXPECT_EQ(back.Value().RawData()[2], 128);
  const std::uint8_t junk[] = {1, 2, 3, 4};
  auto bad = DecodeImage(junk, "junk.png");
  ASSERT_FALSE(bad.Ok());
  // The name passed to the decoder has to appear in the error, so that a failed load can be traced
  // to its image.
  EXPECT_NE(bad.Error().find("junk.png"), std::string::npos);
  EXPECT_FALSE(WritePng(CpuTexture(), "/tmp/never.png").Ok());
  EXPECT_FALSE(ReadImageFile("/no/such/file.png").Ok());
}

}  // namespace
}  // namespace engine::gfx
