// The height encoding from handle height to stored step to texture byte and back to a mesh
// offset, and the height texture's size per tile count.
#include <gtest/gtest.h>

#include "game/terrain/extra_math_utils.h"
#include "game/terrain/terrain_heights.h"

namespace Tessarin::Miniva {
namespace {

struct EncodingCase {
  float handleHeight;
  int storedStep;  // of 32
  int byte;
};

constexpr EncodingCase kEncoding[] = {
    {0.0f, 16, 128},      // 127.5 rounds to the even 128
    {-0.5f, 8, 64},       // 63.75
    {1.0f, 32, 255},
    {0.999f, 31, 247},    // just below 1 rounds down to 31/32
    {0.5f, 24, 191},      // 191.25
    {-1.0f, 0, 0},
    {0.0624f, 16, 128},   // 16.998 steps still floor to 16
    {0.0626f, 17, 135},   // 135.47
    {-0.97f, 0, 0},       // 0.48 of a step
    {3.0f, 32, 255},      // clamped by the remap
    {-4.0f, 0, 0},
};

TEST(TerrainHeights, HandleHeightToStoredStepToByte) {
  for (const EncodingCase& c : kEncoding) {
    SCOPED_TRACE(testing::Message() << "handle height " << c.handleHeight);
    const float stored = TerrainHeights::StoredHeight(c.handleHeight);
    EXPECT_FLOAT_EQ(stored, static_cast<float>(c.storedStep) / 32.0f);
    EXPECT_EQ(TerrainHeights::ChannelByte(stored), c.byte);
  }
}

TEST(TerrainHeights, ChannelByteClampsAndRoundsToNearest) {
  EXPECT_EQ(TerrainHeights::ChannelByte(-0.2f), 0);
  EXPECT_EQ(TerrainHeights::ChannelByte(1.7f), 255);
  EXPECT_EQ(TerrainHeights::ChannelByte(0.5f), 128);
  EXPECT_EQ(TerrainHeights::ChannelByte(100.4f / 255.0f), 100);
  EXPECT_EQ(TerrainHeights::ChannelByte(100.6f / 255.0f), 101);
}

TEST(TerrainHeights, BlurredSampleBecomesAnOffsetAroundZero) {
  EXPECT_NEAR(TerrainHeights::SampleToOffset(128.0f / 255.0f, 1.0f), 0.0039216f, 1e-6f);
  EXPECT_FLOAT_EQ(TerrainHeights::SampleToOffset(1.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(TerrainHeights::SampleToOffset(0.0f, 1.0f), -1.0f);
  EXPECT_FLOAT_EQ(TerrainHeights::SampleToOffset(0.75f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(TerrainHeights::SampleToOffset(1.5f, 1.0f), 1.0f);
}

struct SizeCase {
  int tiles;
  int texsize;
  int tilePixelSize;
};

constexpr SizeCase kSizes[] = {
    {2, 8, 4}, {3, 30, 10}, {4, 32, 8}, {5, 50, 10}, {6, 64, 10}, {1, 32, 32}, {7, 32, 4}, {12, 32, 2},
};

TEST(TerrainHeights, TextureSizeTable) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.tiles << " tiles");
    const TerrainHeights::TextureSize s = TerrainHeights::TextureSizeForTiles(c.tiles);
    EXPECT_EQ(s.texsize, c.texsize);
    EXPECT_EQ(s.tilePixelSize, c.tilePixelSize);
  }
}

TEST(ExtraMathUtils, RemapClampedHoldsTheOutputEndsBeyondTheInputRange) {
  EXPECT_FLOAT_EQ(ExtraMathUtils::RemapClamped(0.25f, 0.0f, 1.0f, -1.0f, 1.0f), -0.5f);
  EXPECT_FLOAT_EQ(ExtraMathUtils::RemapClamped(5.0f, -1.0f, 1.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(ExtraMathUtils::RemapClamped(-5.0f, -1.0f, 1.0f, 0.0f, 1.0f), 0.0f);
  // A falling input range still maps its ends onto the output's ends.
  EXPECT_FLOAT_EQ(ExtraMathUtils::RemapClamped(0.75f, 1.0f, 0.0f, 0.0f, 10.0f), 2.5f);
}

}  // namespace
}  // namespace Tessarin::Miniva
