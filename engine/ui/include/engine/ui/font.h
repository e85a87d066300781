#pragma once
// TrueType fonts (stb_truetype), glyph atlases per pixel size, UTF-8 decoding and text
// layout with alignment, line breaks and word wrap. All on the CPU; the UI renderer
// uploads an atlas when its Version() changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/types.h"

namespace engine {
class Runtime;
}

namespace engine::ui {

enum class HorizontalAlign : std::uint8_t { Left, Center, Right };
enum class VerticalAlign : std::uint8_t { Top, Middle, Bottom };

/// Code points of UTF-8 text; malformed bytes become U+FFFD, one per bad byte.
std::u32string DecodeUtf8(std::string_view utf8);

/// One rasterised glyph: its texels in the atlas and its metrics in pixels.
struct GlyphInfo {
  IntRect texels;       ///< in the atlas (row 0 at the bottom); empty for blanks
  Vec2 bearing{0.0f};   ///< lower-left corner of the texels relative to the pen on the baseline
  float advance = 0.0f; ///< pen movement
};

/// Coverage texels (one byte each) of the glyphs of one font at one pixel size, packed in
/// shelves; it grows (doubling the height) when full. Row 0 is the bottom row.
class GlyphAtlas {
 public:
  GlyphAtlas(int width, int height) : width_(width), height_(height), texels_(static_cast<std::size_t>(width * height), 0) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint8_t>& Texels() const { return texels_; }
  /// Increases whenever texels or the size changed.
  std::uint64_t Version() const { return version_; }
  const GlyphInfo* Find(char32_t cp) const;
  /// Places a top-down bitmap of w x h bytes; false when it cannot fit even after growing.
  bool Add(char32_t cp, const std::uint8_t* topDown, int w, int h, GlyphInfo info);
  static constexpr int kMaxHeight = 4096;

 private:
  int width_, height_;
  std::vector<std::uint8_t> texels_;
  std::unordered_map<char32_t, GlyphInfo> glyphs_;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  std::uint64_t version_ = 1;
};

/// A font face. Shared between labels; main thread only.
class Font {
 public:
  /// A font from a TrueType file; nullptr (with an error line naming the file) on failure.
  static std::shared_ptr<Font> Load(const std::string& path);
  static std::shared_ptr<Font> FromMemory(std::vector<std::uint8_t> bytes, std::string name);
  /// The bundled regular and bold faces ("Fonts/DejaVuSans", "Fonts/DejaVuSans-Bold" of the
  /// runtime's engine::Resources), loaded once per runtime (Runtime::Current() without an
  /// argument). Null, with one error line, when the runtime has no Resources or the file
  /// does not load.
  static std::shared_ptr<Font> Default();
  static std::shared_ptr<Font> Default(Runtime& runtime);
  static std::shared_ptr<Font> DefaultBold();
  static std::shared_ptr<Font> DefaultBold(Runtime& runtime);

  ~Font();
  const std::string& Name() const { return name_; }
  /// Metrics at a pixel size (em height): ascent above the baseline (positive), descent
  /// below (negative), gap between lines.
  float Ascent(float pixelSize) const;
  float Descent(float pixelSize) const;
  float LineGap(float pixelSize) const;
  float Kerning(char32_t a, char32_t b, float pixelSize) const;
  /// The glyph at an integer pixel size, rasterised into that size's atlas on first use.
  const GlyphInfo& Glyph(char32_t cp, int pixelSize);
  GlyphAtlas& Atlas(int pixelSize);
  /// Atlases made so far, by pixel size.
  const std::unordered_map<int, std::unique_ptr<GlyphAtlas>>& Atlases() const { return atlases_; }

 private:
  Font() = default;
  struct Face;
  std::string name_;
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<Face> face_;
  std::unordered_map<int, std::unique_ptr<GlyphAtlas>> atlases_;
};

/// A glyph placed by LayoutText: its quad in the layout box's space and its atlas texels.
struct PlacedGlyph {
  char32_t codepoint = 0;
  engine::Rect quad;  ///< units of the box (canvas units)
  IntRect texels;
  int line = 0;
};

struct TextLayoutDesc {
  float fontSize = 36.0f;    ///< em size in box units
  float pixelsPerUnit = 1.0f; ///< raster scale: glyphs are rasterised at fontSize * pixelsPerUnit pixels
  HorizontalAlign horizontal{};
  VerticalAlign vertical{};
  bool wordWrap = true;
  float lineSpacing = 1.0f;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  /// Each line's text, after wrapping (without the breaking spaces).
  std::vector<std::u32string> lines;
  /// The box around all glyph quads (box units); empty for empty text.
  engine::Rect inkBounds;
  /// The atlas the texels refer to (owned by the font), or nullptr for empty text.
  const GlyphAtlas* atlas = nullptr;
  int pixelSize = 0;
};

/// Lays text out in box: lines break at "\n" and, with word wrap, at spaces (a word wider
/// than the box breaks between letters); lines are aligned horizontally in the box and the
/// block vertically. Text that does not fit vertically overflows the box.
TextLayout LayoutText(Font& font, std::string_view utf8, const engine::Rect& box, const TextLayoutDesc& desc);

}  // namespace engine::ui
