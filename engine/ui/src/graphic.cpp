/*
 * Turns images and text into textured polygons in a MeshBuilder. Populate sets the texture and
 * material first, since those choose the batch the next polygon joins, and then adds geometry in
 * the node's local space. Images are cropped to their fill amount, with texture coordinates cut to
 * match. Text keeps its last layout and redoes it only when an input changes. Graphic supplies
 * what both share: the rectangle, the hit test and the material after its modifiers.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/guarded_call.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/rect_node.h"

namespace engine::ui {

// Adds a RectNode when the object has none, so even a const call such as HitTest can change the
// object.
RectNode& Graphic::Rect() const {
  if (RectNode* r = GetComponent<RectNode>()) return *r;
  return Object().AddComponent<RectNode>();
}

bool Graphic::HitTest(Vec2 screen) const { return Rect().ContainsScreenPoint(screen); }

// Runs the base material through the object's modifiers in component order and keeps the result
// until materialDirty_ is set or another base material is assigned. A modifier whose output
// changes by itself goes unnoticed until then. One that throws is skipped, and the next continues
// from the last good material.
std::shared_ptr<gfx::Material> Graphic::MaterialForRendering() const {
  const std::shared_ptr<gfx::Material>& base = GraphicSettings().material;
  if (!materialDirty_ && builtFrom_ == base) return modified_;
  // Cleared before the modifiers run, so a dirty mark set while they run still causes a rebuild on
  // the next call.
  materialDirty_ = false;
  builtFrom_ = base;
  std::shared_ptr<gfx::Material> m = base;
  for (MaterialModifier* modifier : Object().GetComponents<MaterialModifier>())
    GuardedCall([&] { m = modifier->GetModifiedMaterial(m); },
                [&] { return Str("MaterialModifier::GetModifiedMaterial on '", Object().Name(), "'"); });
  modified_ = std::move(m);
  return modified_;
}

// --- Image ------------------------------------------------------------------------------

namespace {

// Maps a point of rect to the matching point of uvRect. The tiny lower bound on the size avoids
// dividing by zero for a flat rectangle.
Vec2 UvAt(const engine::Rect& rect, const engine::Rect& uvRect, Vec2 p) {
  const Vec2 t = (p - rect.Min()) / glm::max(rect.Size(), Vec2(1e-20f));
  return uvRect.Min() + t * uvRect.Size();
}

// The radial fill: a fan from the centre over the part of the rectangle swept from the
// middle of the origin edge, clockwise or not, by amount * 360 degrees.
void RadialFill(MeshBuilder& out, const engine::Rect& r, const engine::Rect& uvRect, const Image& img, const Color& c) {
  const float amount = math::Clamp01(img.settings.fillAmount);
  if (amount <= 0.0f) return;
  const Vec2 centre = r.Center();
  const Vec2 half = r.Size() * 0.5f;
  // Angles are measured clockwise from "up" on screen; the origin edge sets the start.
  float start = 0.0f;
  switch (img.settings.fillOrigin) {
    case FillOrigin::Top: start = 0.0f; break;
    case FillOrigin::Right: start = 90.0f; break;
    case FillOrigin::Bottom: start = 180.0f; break;
    case FillOrigin::Left: start = 270.0f; break;
  }
  const float sweep = 360.0f * amount * (img.settings.fillClockwise ? 1.0f : -1.0f);
  // Follows a ray from the centre at this angle to the edge of the rectangle, taking the nearer of
  // the vertical and horizontal sides. For a ray parallel to one pair of sides, 1e30 stands for
  // "never meets them", so the other pair decides.
  auto boundary = [&](float deg) {
    const float a = deg * math::kDeg2Rad;
    const Vec2 d(std::sin(a), std::cos(a));
    const float tx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e30f;
    const float ty = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e30f;
    return centre + d * std::min(tx, ty);
  };
  // Corner angles (clockwise from up): upper right, lower right, lower left, upper left.
  const float cx = std::atan2(half.x, half.y) * math::kRad2Deg;
  const std::array<float, 4> corners = {cx, 180.0f - cx, 180.0f + cx, 360.0f - cx};
  std::vector<float> angles{start};
  const float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
  // The sweep can reach from -360 to 630 degrees, so corners are also tried in neighbouring turns.
  // Each corner passed must become a fan point, or a triangle would cut across it. In a 200 by 100
  // rectangle, a quarter clockwise from the top gives 0, 63.4 and 90: two triangles.
  for (int turn = -1; turn <= 2; ++turn)
    for (float k : corners) {
      const float a = k + 360.0f * static_cast<float>(turn);
      // Strict comparisons keep a corner that equals either end from being added twice, which
      // would make an empty triangle.
      if (a > lo && a < hi) angles.push_back(a);
    }
  angles.push_back(start + sweep);
  std::sort(angles.begin(), angles.end());
  // Restores the direction of travel, so the fan begins at the origin edge when filling
  // counter-clockwise.
  if (sweep < 0.0f) std::reverse(angles.begin(), angles.end());
  // Each consecutive pair of boundary points with the centre is a triangle within one side.
  for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
    const std::array<Vec2, 3> pts = {centre, boundary(angles[i]), boundary(angles[i + 1])};
    const std::array<Vec2, 3> uvs = {UvAt(r, uvRect, pts[0]), UvAt(r, uvRect, pts[1]), UvAt(r, uvRect, pts[2])};
    out.AddPolygon(pts, uvs, c);
  }
}

}  // namespace

void Image::Populate(MeshBuilder& out) const {
  const engine::Rect r = Rect().LocalRect();
  if (r.width <= 0.0f || r.height <= 0.0f) return;
  out.SetTexture(settings.picture);
  out.SetMaterial(MaterialForRendering());
  // A full image is one quad whatever its fill method, so the radial path handles only amounts
  // below 1.
  if (settings.type == ImageType::Simple || settings.fillAmount >= 1.0f) {
    out.AddQuad(r, settings.uvRect, settings.color);
    return;
  }
  const float amount = math::Clamp01(settings.fillAmount);
  if (amount <= 0.0f) return;
  engine::Rect part = r;
  switch (settings.fillMethod) {
    case FillMethod::Horizontal:
      part.width = r.width * amount;
      // Any origin but Right leaves x alone and so fills from the left; likewise, vertical fills
      // start at the bottom unless the origin is Top.
      if (settings.fillOrigin == FillOrigin::Right) part.x = r.x + r.width - part.width;
      break;
    case FillMethod::Vertical:
      part.height = r.height * amount;
      if (settings.fillOrigin == FillOrigin::Top) part.y = r.y + r.height - part.height;
      break;
    case FillMethod::Radial360:
      RadialFill(out, r, settings.uvRect, *this, settings.color);
      return;
  }
  // Crops the picture instead of squeezing it: a quarter fill from the right of a 200 wide
  // rectangle covers x 150 to 200 and, with a full uvRect, u 0.75 to 1.
  const Vec2 uvMin = UvAt(r, settings.uvRect, part.Min()), uvMax = UvAt(r, settings.uvRect, part.Max());
  out.AddQuad(part, engine::Rect::FromMinMax(uvMin, uvMax), settings.color);
}

// --- Text -------------------------------------------------------------------------------

std::shared_ptr<Font> Text::ResolvedFont() const { return settings.font ? settings.font : Font::Default(); }

float Text::PixelsPerUnit() const {
  Canvas* canvas = GetComponentInParent<Canvas>();
  return canvas != nullptr ? canvas->RootCanvas().ScaleFactor() : 1.0f;
}

// Returns the cached layout if the text, font, box, scale and other settings are unchanged. The
// reference points to the cache, so a later call with other inputs overwrites what it shows.
const TextLayout& Text::Layout(float ppu) const {
  std::shared_ptr<Font> f = ResolvedFont();
  const engine::Rect box = Rect().LocalRect();
  // Compared field by field first so that an unchanged label costs no string copy.
  if (hasLayout_ && key_.font == f.get() && key_.fontSize == settings.fontSize && key_.lineSpacing == settings.lineSpacing &&
      key_.pixelsPerUnit == ppu && key_.box == box && key_.h == settings.horizontalAlign && key_.v == settings.verticalAlign &&
      key_.wrap == settings.wordWrap && key_.text == settings.text)
    return layout_;
  key_ = CacheKey{settings.text, f.get(), settings.fontSize, settings.lineSpacing, ppu, box, settings.horizontalAlign, settings.verticalAlign, settings.wordWrap};
  hasLayout_ = true;
  // The empty layout is cached under a null font, so a font that turns up later differs from the
  // key and triggers a new layout.
  if (!f) {
    layout_ = {};
    return layout_;
  }
  layout_ = LayoutText(*f, settings.text, key_.box,
                       {.fontSize = settings.fontSize, .pixelsPerUnit = key_.pixelsPerUnit, .horizontal = settings.horizontalAlign,
                        .vertical = settings.verticalAlign, .wordWrap = settings.wordWrap, .lineSpacing = settings.lineSpacing});
  return layout_;
}

// Measures the text unwrapped in a practically unlimited box, leaving the cached layout alone.
// Width is the furthest right edge of a drawn glyph, so trailing spaces add nothing.
Vec2 Text::PreferredSize() const {
  std::shared_ptr<Font> f = ResolvedFont();
  if (!f) return Vec2(0.0f);
  const TextLayout l = LayoutText(*f, settings.text, engine::Rect{0, 0, 1e9f, 1e9f},
                                  {.fontSize = settings.fontSize, .pixelsPerUnit = PixelsPerUnit(), .wordWrap = false, .lineSpacing = settings.lineSpacing});
  const float ppu = PixelsPerUnit();
  const float px = static_cast<float>(l.pixelSize);
  const float lineHeight = (f->Ascent(px) - f->Descent(px) + f->LineGap(px)) * settings.lineSpacing / ppu;
  // Height comes from font metrics, so blank lines count: with ascent 12, descent -4, gap 2 and
  // spacing 1 at one pixel per unit, two lines take 16 + 18 = 34.
  const float height = (f->Ascent(px) - f->Descent(px)) / ppu + lineHeight * static_cast<float>(l.lines.size() - 1);
  float width = 0.0f;
  for (const PlacedGlyph& g : l.glyphs) width = std::max(width, g.quad.Max().x);
  return {width, height};
}

void Text::Populate(MeshBuilder& out) const {
  const TextLayout& l = Layout(out.PixelsPerUnit());
  if (l.glyphs.empty() || l.atlas == nullptr) return;
  out.SetTexture({}, l.atlas);
  out.SetMaterial(MaterialForRendering());
  const Vec2 atlasSize(static_cast<float>(l.atlas->Width()), static_cast<float>(l.atlas->Height()));
  for (const PlacedGlyph& g : l.glyphs) {
    // Against the atlas size now: BuildDrawList lays out every label before any writes.
    const Vec2 lo = Vec2(static_cast<float>(g.texels.x), static_cast<float>(g.texels.y)) / atlasSize;
    // Texels become fractions of the atlas: 16 texels from x = 64 in a 256 wide atlas span u 0.25
    // to 0.3125.
    const Vec2 hi = Vec2(static_cast<float>(g.texels.x + g.texels.width), static_cast<float>(g.texels.y + g.texels.height)) / atlasSize;
    out.AddQuad(g.quad, engine::Rect::FromMinMax(lo, hi), settings.color);
  }
}

}  // namespace engine::ui
