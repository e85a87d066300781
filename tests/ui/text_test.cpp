/*
 * Follows text from bytes to pixels: UTF-8 decoding on its own, then line breaking, alignment and
 * glyph rasterising through LayoutText. The decoding cases need no font; the others share a
 * fixture that loads one for each test. Layout comes before the atlas lookup, because the pixel
 * size it reports selects the atlas to inspect.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ui/font.h"

namespace engine::ui {
namespace {

TEST(Utf8, DecodesValidAndReplacesMalformedBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
  };
  // Malformed input yields one U+FFFD per rejected byte, not one per sequence: the truncated E2 82
  // gives two, the surrogate ED A0 80 three. The literal after \x80 is split because the hex
  // escape would otherwise take the b as another digit.
  const Case cases[] = {
      {"ascii", "Hi!", U"Hi!"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x8C\xB1", U"\U0001F331"},
      {"lone continuation", "a\x80" "b", U"a\uFFFDb"},
      {"truncated", "a\xE2\x82", U"a\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("MINIVA_RESOURCES");
    font_ = Font::Load(std::string(root != nullptr ? root : MINIVA_RESOURCE_ROOT) + "/assets/Fonts/DejaVuSans.ttf");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so Lay can dereference font_
    // without a check.
    ASSERT_NE(font_, nullptr);
  }
  TextLayout Lay(std::string_view text, Rect box, HorizontalAlign h = HorizontalAlign::Left,
                 VerticalAlign v = VerticalAlign::Top, bool wrap = true) {
    return LayoutText(*font_, text, box, {.fontSize = 20, .pixelsPerUnit = 1, .horizontal = h, .vertical = v, .wordWrap = wrap});
  }
  std::shared_ptr<Font> font_;
};

TEST_F(TextLayoutTest, WrapsAtSpacesAndBreaksLongWordsInsideTheWidth) {
  const Rect box{0, 0, 120, 300};
  const TextLayout l = Lay("lake hill tree meadow", box);
  ASSERT_GE(l.lines.size(), 2u);
  EXPECT_EQ(l.lines.front().substr(0, 4), U"lake");
  // back() needs a non-empty line, which this text gives but one with blank lines, as laid out
  // below, would not.
  for (const auto& line : l.lines) EXPECT_NE(line.back(), U' ') << "no breaking space is kept";
  for (const PlacedGlyph& g : l.glyphs) EXPECT_LE(g.quad.Max().x, box.width + 1.0f);
  const TextLayout longWord = Lay("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", box);
  EXPECT_GE(longWord.lines.size(), 3u);
  for (const PlacedGlyph& g : longWord.glyphs) EXPECT_LE(g.quad.Max().x, box.width + 1.0f);
  const TextLayout noWrap = Lay("lake hill tree meadow", box, HorizontalAlign::Left, VerticalAlign::Top, false);
  EXPECT_EQ(noWrap.lines.size(), 1u);
  EXPECT_GT(noWrap.inkBounds.Max().x, box.width);
  const TextLayout breaks = Lay("one\ntwo\n\nfour", box);
  ASSERT_EQ(breaks.lines.size(), 4u);
  EXPECT_EQ(breaks.lines[2], U"");
  EXPECT_EQ(breaks.lines[3], U"four");
}

// Y grows upwards: the box spans y 20 to 120, so top-aligned ink ends near 120 and bottom-aligned
// ink starts near 20.
TEST_F(TextLayoutTest, AlignmentPlacesTheInkInTheBox) {
  const Rect box{10, 20, 300, 100};
  const TextLayout left = Lay("Water", box, HorizontalAlign::Left, VerticalAlign::Top);
  const TextLayout centre = Lay("Water", box, HorizontalAlign::Center, VerticalAlign::Middle);
  const TextLayout right = Lay("Water", box, HorizontalAlign::Right, VerticalAlign::Bottom);
  const float width = left.inkBounds.width;
  EXPECT_NEAR(left.inkBounds.x, box.x, 3.0f);
  EXPECT_NEAR(right.inkBounds.Max().x, box.Max().x, 3.0f);
  EXPECT_NEAR(centre.inkBounds.Center().x, box.Center().x, 3.0f);
  EXPECT_NEAR(right.inkBounds.width, width, 0.01f);
  EXPECT_NEAR(left.inkBounds.Max().y, box.Max().y, 6.0f);
  EXPECT_NEAR(centre.inkBounds.Center().y, box.Center().y, 4.0f);
  EXPECT_NEAR(right.inkBounds.y, box.y, 6.0f);
  EXPECT_GT(right.inkBounds.y, box.y - 1.0f) << "no ink below the box for one line at the bottom";
}

TEST_F(TextLayoutTest, GlyphsRasteriseOnceIntoTheAtlasAndGrowIt) {
  const TextLayout a = Lay("abcabc", {0, 0, 500, 50});
  GlyphAtlas& atlas = font_->Atlas(a.pixelSize);
  const std::uint64_t v = atlas.Version();
  // Reuses only letters the first layout already rasterised, so the version must stay put.
  Lay("cab", {0, 0, 500, 50});
  EXPECT_EQ(atlas.Version(), v) << "no new glyph";
  const int h = atlas.Height();
  // Many glyphs at a large size fill the first height and make the atlas grow.
  std::string many;
  // From 0x80 on, the lead byte stays C4 and the low six bits of c pick the second byte: c = 0x80
  // gives C4 80, which is U+0100. These repeat every 64 steps, leaving 127 distinct characters
  // among the 400.
  for (char32_t c = 0x41; c < 0x41 + 400; ++c) {
    if (c < 0x80) many += static_cast<char>(c);
    else many += "\xC4" + std::string(1, static_cast<char>(0x80 + (c % 0x40)));
  }
  const TextLayout big = LayoutText(*font_, many, {0, 0, 5000, 5000}, {.fontSize = 60, .pixelsPerUnit = 1});
  GlyphAtlas& bigAtlas = font_->Atlas(big.pixelSize);
  EXPECT_GT(bigAtlas.Height(), 256);
  EXPECT_GE(h, 1);
  for (const PlacedGlyph& g : big.glyphs) {
    EXPECT_GE(g.texels.x, 0);
    EXPECT_LE(g.texels.x + g.texels.width, bigAtlas.Width());
    EXPECT_LE(g.texels.y + g.texels.height, bigAtlas.Height());
  }
  // Ink exists where a glyph was placed.
  const PlacedGlyph& g = a.glyphs.front();
  // Texel rectangles of the first layout belong to the atlas of its own pixel size, hence atlas
  // and not bigAtlas. Texels are stored row by row, and each one above 128 adds one.
  int ink = 0;
  for (int y = 0; y < g.texels.height; ++y)
    for (int x = 0; x < g.texels.width; ++x)
      ink += atlas.Texels()[static_cast<std::size_t>((g.texels.y + y) * atlas.Width() + g.texels.x + x)] > 128;
  EXPECT_GT(ink, 5);
}

}  // namespace
}  // namespace engine::ui
