/*
 * Decodes UTF-8, rasterizes glyphs on demand with stb_truetype and places text in a box.
 * LayoutText asks Font for metrics and glyphs; Font::Glyph looks in the atlas for that pixel size
 * and, on a miss, renders the bitmap and packs it there. Layout therefore has a side effect: it
 * can add glyphs and make an atlas taller. Placed glyphs carry texel rectangles rather than
 * texture coordinates, so they stay right when that happens. Vertical positions are y-up
 * throughout, unlike stb's bitmaps.
 */
#include "engine/ui/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/resources.h"

namespace engine::ui {

// --- UTF-8 ------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
  // Malformed input never fails: a bad byte becomes one U+FFFD and decoding resumes at the next
  // byte. E2 82 AC gives U+20AC, while E2 82 41 gives two U+FFFD and then 'A'.
  std::u32string out;
  // Each code point uses at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the string; a sequence cut off at the end counts
    // as malformed.
    bool ok = i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The minimum is indexed by the number of continuation bytes: C0 80 decodes to 0, below the
    // 0x80 a two-byte form must reach, and is rejected.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// --- GlyphAtlas -------------------------------------------------------------------------

const GlyphInfo* GlyphAtlas::Find(char32_t cp) const {
  auto it = glyphs_.find(cp);
  return it != glyphs_.end() ? &it->second : nullptr;
}

// Packs glyphs left to right on shelves stacked upwards from the bottom. Returns false, storing
// nothing for cp, when the glyph is too wide or the atlas may not grow further.
bool GlyphAtlas::Add(char32_t cp, const std::uint8_t* topDown, int w, int h, GlyphInfo info) {
  // A glyph without ink, such as a space, is still recorded, so its advance is found next time and
  // it is not rasterized again.
  if (w <= 0 || h <= 0) {
    info.texels = {};
    glyphs_[cp] = info;
    return true;
  }
  // One texel of padding on every side keeps bilinear sampling from bleeding.
  if (w + 2 > width_) return false;
  // The row is full: start a new shelf above the tallest glyph of this one, with a texel between
  // them.
  if (shelfX_ + w + 1 > width_) {
    shelfY_ += shelfHeight_ + 1;
    shelfX_ = 1;
    shelfHeight_ = 0;
  }
  while (shelfY_ + h + 1 > height_) {
    if (height_ * 2 > kMaxHeight) return false;
    // Rows are counted from the bottom, so growing keeps every placed glyph where it is.
    height_ *= 2;
    texels_.resize(static_cast<std::size_t>(width_ * height_), 0);
  }
  const int x0 = shelfX_, y0 = shelfY_;
  for (int row = 0; row < h; ++row) {
    // The source has its top row first and the atlas its bottom row first, so rows are copied in
    // reverse: row 0 here takes source row h - 1.
    const std::uint8_t* src = topDown + static_cast<std::size_t>((h - 1 - row) * w);
    std::copy(src, src + w, texels_.begin() + static_cast<std::ptrdiff_t>((y0 + row) * width_ + x0));
  }
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, h);
  info.texels = {x0, y0, w, h};
  glyphs_[cp] = info;
  // Changes only when texels do, so recording an empty glyph leaves it alone.
  ++version_;
  return true;
}

// --- Font -------------------------------------------------------------------------------

struct Font::Face {
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
  // Maps the em square, not ascent to descent, to px pixels; metrics and bitmaps share this scale
  // and so agree.
  float Scale(float px) const { return stbtt_ScaleForMappingEmToPixels(&info, px); }
};

namespace {

// The bundled faces of one runtime, loaded on first use.
struct DefaultFaces {
  std::shared_ptr<Font> regular, bold;
  // Set before the load is attempted, so a font that is missing or broken is reported once and not
  // tried again on each call.
  bool triedRegular = false, triedBold = false;
};

std::shared_ptr<Font> LoadBundled(Runtime& rt, std::string_view resourcePath, std::string_view who) {
  const Resources* resources = rt.Services().Require<Resources>(who);
  if (resources == nullptr) return nullptr;
  try {
    return Font::Load(resources->AssetFile(resourcePath, ".ttf").string());
  } catch (const ResourceError& e) {
    Log::Error(Str(who, ": ", e.what()));
    return nullptr;
  }
}

}  // namespace

// Defined here because face_ can only be destroyed where Face is a complete type.
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("ui::Font::Load(): cannot open " + path);
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromMemory(std::move(bytes), path);
}

std::shared_ptr<Font> Font::FromMemory(std::vector<std::uint8_t> bytes, std::string name) {
  std::shared_ptr<Font> font(new Font());
  font->name_ = std::move(name);
  // stb keeps a pointer into the font data instead of copying it, so the bytes must reach their
  // final place before stbtt_InitFont and stay unchanged as long as the face is used.
  font->bytes_ = std::move(bytes);
  font->face_ = std::make_unique<Face>();
  const unsigned char* data = font->bytes_.data();
  // Empty data is turned away before stb reads from it.
  const int offset = font->bytes_.empty() ? -1 : stbtt_GetFontOffsetForIndex(data, 0);
  if (offset < 0 || stbtt_InitFont(&font->face_->info, data, offset) == 0) {
    Log::Error("ui::Font: " + font->name_ + " is not a TrueType font");
    return nullptr;
  }
  stbtt_GetFontVMetrics(&font->face_->info, &font->face_->ascent, &font->face_->descent, &font->face_->lineGap);
  return font;
}

std::shared_ptr<Font> Font::Default() {
  Runtime* rt = Runtime::Current();
  if (!ENGINE_CHECK(rt != nullptr, "ui::Font::Default(): called with no runtime alive")) return nullptr;
  return Default(*rt);
}

std::shared_ptr<Font> Font::Default(Runtime& runtime) {
  DefaultFaces& faces = runtime.Services().GetOrAdd<DefaultFaces>();
  if (!faces.triedRegular) {
    faces.triedRegular = true;
    faces.regular = LoadBundled(runtime, "Fonts/DejaVuSans", "ui::Font::Default()");
  }
  return faces.regular;
}

std::shared_ptr<Font> Font::DefaultBold() {
  Runtime* rt = Runtime::Current();
  if (!ENGINE_CHECK(rt != nullptr, "ui::Font::DefaultBold(): called with no runtime alive")) return nullptr;
  return DefaultBold(*rt);
}

std::shared_ptr<Font> Font::DefaultBold(Runtime& runtime) {
  DefaultFaces& faces = runtime.Services().GetOrAdd<DefaultFaces>();
  if (!faces.triedBold) {
    faces.triedBold = true;
    faces.bold = LoadBundled(runtime, "Fonts/DejaVuSans-Bold", "ui::Font::DefaultBold()");
  }
  return faces.bold;
}

float Font::Ascent(float px) const { return static_cast<float>(face_->ascent) * face_->Scale(px); }
// Normally negative, as it lies below the baseline; line height is therefore ascent minus descent.
float Font::Descent(float px) const { return static_cast<float>(face_->descent) * face_->Scale(px); }
float Font::LineGap(float px) const { return static_cast<float>(face_->lineGap) * face_->Scale(px); }

float Font::Kerning(char32_t a, char32_t b, float px) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&face_->info, static_cast<int>(a), static_cast<int>(b))) *
         face_->Scale(px);
}

// Each pixel size has its own atlas, made on first use and twice as wide as high: 20 px starts at
// 256 by 128. It is allocated separately, so the pointer kept in a TextLayout survives when other
// sizes are added.
GlyphAtlas& Font::Atlas(int pixelSize) {
  auto& slot = atlases_[pixelSize];
  if (!slot) {
    const int side = pixelSize <= 24 ? 256 : pixelSize <= 64 ? 512 : 1024;
    slot = std::make_unique<GlyphAtlas>(side, side / 2);
  }
  return *slot;
}

// Returns the cached glyph or renders it now. A code point the font lacks maps to glyph index 0,
// the font's missing-glyph shape.
const GlyphInfo& Font::Glyph(char32_t cp, int pixelSize) {
  GlyphAtlas& atlas = Atlas(pixelSize);
  if (const GlyphInfo* g = atlas.Find(cp)) return *g;
  const stbtt_fontinfo& info = face_->info;
  const float scale = face_->Scale(static_cast<float>(pixelSize));
  const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
  int advance = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&info, index, scale, scale, &x0, &y0, &x1, &y1);
  const int w = x1 - x0, h = y1 - y0;
  GlyphInfo g;
  g.advance = static_cast<float>(advance) * scale;
  // stb's box is y-down with y1 the bottom: the lower-left corner is (x0, -y1) y-up.
  g.bearing = {static_cast<float>(x0), static_cast<float>(-y1)};
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(std::max(w, 0) * std::max(h, 0)));
  if (w > 0 && h > 0) stbtt_MakeGlyphBitmap(&info, bitmap.data(), w, h, w, scale, scale, index);
  if (!atlas.Add(cp, bitmap.data(), w, h, g)) {
    Log::Warning("ui::Font: glyph atlas of " + name_ + " at " + std::to_string(pixelSize) + " px is full");
    // Stored as a glyph without ink but with its advance: the text keeps its spacing, the lookup
    // below succeeds, and the warning isn't repeated for this code point.
    atlas.Add(cp, nullptr, 0, 0, g);
  }
  return *atlas.Find(cp);
}

// --- layout -----------------------------------------------------------------------------

namespace {

struct Line {
  std::size_t begin = 0, end = 0;  // code point range, without trailing breaking spaces
  float width = 0.0f;              // pixels
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

TextLayout LayoutText(Font& font, std::string_view utf8, const engine::Rect& box, const TextLayoutDesc& desc) {
  TextLayout out;
  const std::u32string text = DecodeUtf8(utf8);
  const float ppu = desc.pixelsPerUnit > 0.0f ? desc.pixelsPerUnit : 1.0f;
  // The size is rounded to whole pixels, at least 1. A fontSize of 14 at 1.25 pixels per unit is
  // 17.5, so glyphs are rastered at 18 px and come out as 14.4 units.
  const int px = std::max(1, static_cast<int>(std::lround(desc.fontSize * ppu)));
  // Layout runs in raster pixels at the integer size, so glyphs land on whole pixels;
  // positions scale back to box units at the end.
  const float unitsPerPixel = 1.0f / ppu;
  const float fpx = static_cast<float>(px);
  out.pixelSize = px;
  out.atlas = &font.Atlas(px);

  auto advance = [&](std::size_t i) {
    float a = font.Glyph(text[i], px).advance;
    if (i + 1 < text.size()) a += font.Kerning(text[i], text[i + 1], fpx);
    return a;
  };
  // Kerning counts only between glyphs inside the range, to match how the glyphs are placed below.
  auto widthOf = [&](std::size_t b, std::size_t e) {
    float w = 0.0f;
    for (std::size_t i = b; i < e; ++i) w += font.Glyph(text[i], px).advance + (i + 1 < e ? font.Kerning(text[i], text[i + 1], fpx) : 0.0f);
    return w;
  };

  // Break into lines (pixel widths).
  const float maxWidth = box.width * ppu;
  std::vector<Line> lines;
  std::size_t start = 0;
  // The <= gives text ending in a newline a last empty line, and empty text one line, so
  // lines.size() - 1 below can't wrap around.
  while (start <= text.size()) {
    std::size_t nl = text.find(U'\n', start);
    if (nl == std::u32string::npos) nl = text.size();
    // One paragraph [start, nl).
    std::size_t lineBegin = start;
    if (!desc.wordWrap) {
      lines.push_back({lineBegin, nl, widthOf(lineBegin, nl)});
    } else {
      while (true) {
        float w = 0.0f;
        std::size_t i = lineBegin;
        std::size_t lastBreak = std::u32string::npos;  // index of a space we may break at
        while (i < nl) {
          if (IsSpace(text[i])) lastBreak = i;
          const float a = font.Glyph(text[i], px).advance;
          // Only a non-space can overflow, so spaces may hang past the edge. The i > lineBegin
          // test puts at least one code point on a line, without which a very narrow box would
          // loop forever. The small tolerance keeps rounding from wrapping text that just fits.
          if (w + a > maxWidth + 0.01f && i > lineBegin && !IsSpace(text[i])) break;
          w += advance(i);
          ++i;
        }
        if (i >= nl) {
          lines.push_back({lineBegin, nl, 0.0f});
          break;
        }
        std::size_t end = i, next = i;
        // Break at the last space if there is one after the line's start, else inside the word.
        // With 10 px glyphs and 35 px of room, "ab cd" overflows at 'c' and goes back to the
        // space, giving "ab" and "cd".
        if (lastBreak != std::u32string::npos && lastBreak > lineBegin) {
          end = lastBreak;
          next = lastBreak;
        }
        while (end > lineBegin && IsSpace(text[end - 1])) --end;
        while (next < nl && IsSpace(text[next])) ++next;
        lines.push_back({lineBegin, end, 0.0f});
        lineBegin = next;
        if (lineBegin >= nl) break;
      }
    }
    if (nl >= text.size()) break;
    start = nl + 1;
  }
  for (Line& l : lines) {
    // Trailing spaces do not count for alignment.
    std::size_t e = l.end;
    while (e > l.begin && IsSpace(text[e - 1])) --e;
    l.end = e;
    l.width = widthOf(l.begin, l.end);
  }

  const float ascent = font.Ascent(fpx), descent = font.Descent(fpx);
  const float lineHeight = (ascent - descent + font.LineGap(fpx)) * desc.lineSpacing;
  // From the first line's ascent to the last line's descent; spacing applies only between lines.
  const float blockHeight = (ascent - descent) + lineHeight * static_cast<float>(lines.size() - 1);
  const float top = (box.y + box.height) * ppu, bottom = box.y * ppu;
  float firstBaseline = top - ascent;
  if (desc.vertical == VerticalAlign::Bottom) firstBaseline = bottom + blockHeight - ascent;
  // Centres the block, not the baseline: for a box from 0 to 100, ascent 12 and descent -4, one
  // line has its baseline at 50 + 8 - 12 = 46 and spans 42 to 58.
  if (desc.vertical == VerticalAlign::Middle) firstBaseline = (top + bottom) * 0.5f + blockHeight * 0.5f - ascent;

  // Starts inverted so that the first glyph sets both corners; the values are used only if a glyph
  // was placed.
  Vec2 inkMin(1e30f), inkMax(-1e30f);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    out.lines.push_back(text.substr(l.begin, l.end - l.begin));
    float x = box.x * ppu;
    if (desc.horizontal == HorizontalAlign::Center) x += (maxWidth - l.width) * 0.5f;
    if (desc.horizontal == HorizontalAlign::Right) x += maxWidth - l.width;
    // Whole pixels keep glyphs sharp at the raster size.
    x = std::round(x);
    const float baseline = std::round(firstBaseline - lineHeight * static_cast<float>(li));
    for (std::size_t i = l.begin; i < l.end; ++i) {
      const GlyphInfo& g = font.Glyph(text[i], px);
      if (!g.texels.Empty()) {
        const float gx = x + g.bearing.x, gy = baseline + g.bearing.y;
        PlacedGlyph pg;
        pg.codepoint = text[i];
        pg.texels = g.texels;
        pg.line = static_cast<int>(li);
        pg.quad = {gx * unitsPerPixel, gy * unitsPerPixel, static_cast<float>(g.texels.width) * unitsPerPixel,
                   static_cast<float>(g.texels.height) * unitsPerPixel};
        inkMin = glm::min(inkMin, pg.quad.Min());
        inkMax = glm::max(inkMax, pg.quad.Max());
        out.glyphs.push_back(pg);
      }
      // The last glyph of a line takes its plain advance, as no kerning partner follows on that
      // line.
      x += i + 1 < l.end ? advance(i) : g.advance;
    }
  }
  if (!out.glyphs.empty()) out.inkBounds = engine::Rect::FromMinMax(inkMin, inkMax);
  return out;
}

}  // namespace engine::ui
