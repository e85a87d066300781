#pragma once
// Graphics: what a UI element draws and what the pointer hits. Images (a colour, a
// picture, filled to a fraction), text labels, and rectangular clips.
//
// Colours are RGBA 0..1 as authored (sRGB); the renderer converts them for the sRGB screen.
// A graphic draws after its parent and after its earlier siblings, so later siblings and
// children lie on top; ray casts report the top-most graphic first.

#include <memory>
#include <string>

#include "engine/core/runtime.h"
#include "engine/gfx/types.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "engine/ui/font.h"

namespace engine::gfx {
class Material;
}

namespace engine::ui {

class RectNode;
class MeshBuilder;

/// Implemented by a component beside a graphic that changes the material the graphic draws
/// with (for example to hand a shader where a picture sits in its atlas). The graphic asks its
/// object's modifiers, in component order, whenever its material is rebuilt: on its first
/// draw, after SetMaterialDirty() and when settings.material is replaced.
class MaterialModifier {
 public:
  virtual ~MaterialModifier() = default;
  /// baseMaterial is what the graphic would draw with (null: the UI material); returns the
  /// material to draw with (usually baseMaterial after setting some of its variables).
  virtual std::shared_ptr<gfx::Material> GetModifiedMaterial(std::shared_ptr<gfx::Material> baseMaterial) = 0;
};

/// The base of images and text. Each graphic's `settings` extends Graphic::Settings; code that
/// holds a Graphic reaches that part with GraphicSettings().
class Graphic : public Component {
 public:
  struct Settings {
    /// Multiplied with the picture (and the tint of a button).
    Color color = Color::White();
    /// Whether UI ray casts hit this graphic.
    bool rayCastTarget = true;
    /// A material drawn instead of the UI material; it receives the UI vertex layout and
    /// _MainTex (see docs/ui.md). Null: the UI material.
    std::shared_ptr<gfx::Material> material;
  };
  virtual Settings& GraphicSettings() = 0;
  virtual const Settings& GraphicSettings() const = 0;

  /// The colour with alpha a (the tweened "alpha of a UI graphic").
  void SetAlpha(float a) { GraphicSettings().color.a = a; }
  float Alpha() const { return GraphicSettings().color.a; }
  /// A colour multiplied in at draw time by controls (pressed/disabled look).
  Color Tint() const { return tint_; }
  void SetTint(const Color& c) { tint_ = c; }

  /// Makes the next draw ask the object's MaterialModifiers again.
  void SetMaterialDirty() { materialDirty_ = true; }
  /// settings.material as the object's MaterialModifiers changed it (rebuilt when dirty).
  std::shared_ptr<gfx::Material> MaterialForRendering() const;

  /// The RectNode of this object (added when missing).
  RectNode& Rect() const;
  /// Appends the geometry in the rectangle's local space.
  virtual void Populate(MeshBuilder& out) const = 0;
  /// Whether a screen point hits the graphic (its rectangle).
  virtual bool HitTest(Vec2 screenPixels) const;

 protected:
  Graphic() = default;
  // The tint and the modified material are runtime state: a copy starts untinted and asks
  // its own modifiers.
  Graphic(const Graphic& other) : Component(other) {}

 private:
  Color tint_ = Color::White();
  mutable bool materialDirty_ = true;
  mutable std::shared_ptr<gfx::Material> builtFrom_;
  mutable std::shared_ptr<gfx::Material> modified_;
};

enum class ImageType : std::uint8_t { Simple, Filled };
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial360 };
/// Where a fill starts: Horizontal uses Left/Right, Vertical Bottom/Top, Radial360 any
/// (the edge the sweep starts from, at its middle).
enum class FillOrigin : std::uint8_t { Left, Right, Bottom, Top };

class Image : public ComponentBase<Image, Graphic> {
 public:
  struct Settings : Graphic::Settings {
    /// The picture; a null handle draws the plain colour.
    gfx::TextureHandle picture;
    /// The part of the picture shown (texture coordinates, origin lower left).
    engine::Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    /// Radial fills sweep clockwise (seen on screen) when true.
    bool fillClockwise = true;
    /// 0..1, used when type is Filled.
    float fillAmount = 1.0f;
  };
  Settings settings;

  Image() = default;
  Image(const Image& other) = default;
  Graphic::Settings& GraphicSettings() override { return settings; }
  const Graphic::Settings& GraphicSettings() const override { return settings; }

  void Populate(MeshBuilder& out) const override;
};

/// A text label laid out inside its rectangle.
class Text : public ComponentBase<Text, Graphic> {
 public:
  struct Settings : Graphic::Settings {
    /// UTF-8; "\n" breaks a line.
    std::string text;
    /// Null: the bundled font (Font::Default()).
    std::shared_ptr<Font> font;
    /// Em size in canvas units.
    float fontSize = 36.0f;
    HorizontalAlign horizontalAlign = HorizontalAlign::Left;
    VerticalAlign verticalAlign = VerticalAlign::Top;
    /// Breaks lines at spaces (or inside a word longer than a line) to fit the width.
    bool wordWrap = true;
    /// Multiplies the font's line height.
    float lineSpacing = 1.0f;
  };
  Settings settings;

  Text() = default;
  /// The layout cache is runtime state: a copy lays its text out again.
  Text(const Text& other) : ComponentBase(other), settings(other.settings) {}
  Graphic::Settings& GraphicSettings() override { return settings; }
  const Graphic::Settings& GraphicSettings() const override { return settings; }

  /// The font used: font, else the default font (null when none could be loaded).
  std::shared_ptr<Font> ResolvedFont() const;
  /// The layout for the current rectangle and canvas scale (cached until something changes).
  const TextLayout& Layout() const { return Layout(PixelsPerUnit()); }
  /// The layout rasterised at pixelsPerUnit (the root canvas's scale factor, as drawn).
  const TextLayout& Layout(float pixelsPerUnit) const;
  /// Width and height the text needs on one line per paragraph (no wrapping), canvas units.
  Vec2 PreferredSize() const;
  void Populate(MeshBuilder& out) const override;

 private:
  float PixelsPerUnit() const;
  struct CacheKey {
    std::string text;
    const Font* font = nullptr;
    float fontSize = 0, lineSpacing = 0, pixelsPerUnit = 0;
    engine::Rect box;
    HorizontalAlign h{};
    VerticalAlign v{};
    bool wrap = false;
  };
  mutable CacheKey key_;
  mutable TextLayout layout_;
  mutable bool hasLayout_ = false;
};

/// Clips the drawing and the ray casts of its descendants to its rectangle (a scroll
/// list's viewport). Clips nest by intersection. Rotated clips use their screen box.
class RectClip : public ComponentBase<RectClip> {
 public:
  RectClip() = default;
};

}  // namespace engine::ui
