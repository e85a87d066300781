/*
 * Finds where on screen a step should point and opens the dim there. TutorialTarget::Follow picks
 * the on-screen anchor of its name nearest the screen's centre and lays its own rectangle over it;
 * a fade block moves its mask onto that rectangle, and CutOutImage draws around its hole and lets
 * hits through it. The rectangle moves only when Follow is called, which TutorialStep does through
 * HighlightState at each status check until its keys are satisfied.
 */
#include "game/tutorial/highlight.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/ui/draw_list.h"
#include "game/tutorial/action_blocks.h"

namespace Tutorials {

using engine::Rect;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

namespace {

std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
  const Vec2 lo = glm::max(a.Min(), b.Min());
  const Vec2 hi = glm::min(a.Max(), b.Max());
  // Rectangles that merely share an edge, such as 0 to 100 and 100 to 200, count as not
  // overlapping, so a result has a positive area.
  if (hi.x <= lo.x || hi.y <= lo.y) return std::nullopt;
  return Rect::FromMinMax(lo, hi);
}

Rect Screen(const engine::Runtime& rt) {
  return {0.0f, 0.0f, static_cast<float>(rt.App().screenWidth), static_cast<float>(rt.App().screenHeight)};
}

}  // namespace

// TutorialAnchor ----------------------------------------------------------------------

std::optional<Rect> TutorialAnchor::ScreenRect() const {
  if (!Object().ActiveInTree()) return std::nullopt;
  const engine::Runtime& rt = GetRuntime();
  std::optional<Rect> rect;
  if (settings._bounds) {
    const auto* projection = rt.Services().Require<ScreenProjection>("TutorialAnchor '" + settings._name + "'");
    if (projection == nullptr) return std::nullopt;
    const engine::Mat4& m = Transform().LocalToWorldMatrix();
    const Vec3 lo = settings._bounds->Min(), hi = settings._bounds->Max();
    Vec2 min(std::numeric_limits<float>::max()), max(std::numeric_limits<float>::lowest());
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of corner pick x, y and z: corner 5, binary 101, is (hi.x, lo.y, hi.z).
      const Vec3 local((corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y, (corner & 4) != 0 ? hi.z : lo.z);
      const std::optional<Vec2> p = projection->WorldToScreen(Vec3(m * engine::Vec4(local, 1.0f)));
      // One corner that can't be projected drops the whole anchor, since a rectangle around the
      // remaining corners would be wrong.
      if (!p) return std::nullopt;
      min = glm::min(min, *p);
      max = glm::max(max, *p);
    }
    rect = Rect::FromMinMax(min, max);
  } else if (const auto* node = GetComponent<ui::RectNode>()) {
    rect = node->ScreenRect();
  }
  if (!rect) return std::nullopt;
  // An anchor partly off screen yields its visible part, and one wholly outside yields nothing,
  // which Follow treats as hidden.
  return Intersect(*rect, Screen(rt));
}

// TutorialTarget ----------------------------------------------------------------------

TutorialTarget::State TutorialTarget::Follow() {
  // Cleared first, so a missing or hidden result leaves no earlier anchor behind.
  _followed = {};
  engine::Runtime& rt = GetRuntime();
  bool named = false;
  TutorialAnchor* best = nullptr;
  Rect bestRect;
  float bestDistance = std::numeric_limits<float>::max();
  const Vec2 centre = Screen(rt).Center();
  for (TutorialAnchor* anchor : rt.FindAllByType<TutorialAnchor>(true)) {
    if (anchor->settings._name != settings._anchor) continue;
    // Set before the anchor's visibility is looked at: this is what tells Hidden, where the anchor
    // exists, from Missing, where none has the name.
    named = true;
    const std::optional<Rect> r = anchor->ScreenRect();
    if (!r) continue;
    const float d = glm::length(r->Center() - centre);
    // Strictly less, so of two equally near anchors the first one found is kept.
    if (d < bestDistance) {
      best = anchor;
      bestRect = *r;
      bestDistance = d;
    }
  }
  if (!named) return State::Missing;
  if (best == nullptr) return State::Hidden;
  _followed = best->HandleAs<TutorialAnchor>();

  if (auto* rect = GetComponent<ui::RectNode>()) {
    // Screen pixels to canvas units at this rectangle: its world scale is the canvas's.
    const Vec3 s = Transform().WorldScale();
    const Vec2 scale(s.x != 0.0f ? s.x : 1.0f, s.y != 0.0f ? s.y : 1.0f);
    rect->SetAnchors(Vec2(0.5f), Vec2(0.5f));
    rect->SetPivot(Vec2(0.5f));
    // At scale 2 with a padding of 10, an anchor of 120 x 60 pixels gives 60 x 30 plus 20, so 80 x
    // 50; a minimum of 64 x 64 then raises it to 80 x 64.
    rect->SetSize(glm::max(bestRect.Size() / scale + 2.0f * settings._padding, settings._minSize));
    const float z = Transform().Position().z;
    Transform().SetPosition(Vec3(bestRect.Center(), z));
  }
  return State::Shown;
}

const char* StateName(TutorialTarget::State state) {
  switch (state) {
    case TutorialTarget::State::Missing: return "missing";
    case TutorialTarget::State::Hidden: return "hidden";
    case TutorialTarget::State::Shown: return "shown";
  }
  return "?";
}

// The first fade block whose target carries a TutorialTarget decides; a null result means the step
// has no highlight to follow.
TutorialTarget* HighlightOf(const Sequence& sequence) {
  for (FadeActionBlock* fade : sequence.Object().GetComponents<FadeActionBlock>())
    if (const ui::RectNode* target = fade->settings._target.Get())
      if (auto* follower = target->GetComponent<TutorialTarget>()) return follower;
  return nullptr;
}

TutorialTarget::State HighlightState(const Sequence& sequence) {
  TutorialTarget* target = HighlightOf(sequence);
  // A step without a highlight counts as shown, so it is not held back. With one, this call also
  // moves the highlight's rectangle.
  return target != nullptr ? target->Follow() : TutorialTarget::State::Shown;
}

// TutorialStep ------------------------------------------------------------------------

bool TutorialStep::CheckStatus() {
  if (!_isInited) return false;
  // The step also ends when its highlight leaves the screen, so the player isn't held at something
  // no longer there. Once the keys are satisfied the highlight is not followed again.
  return KeysSatisfied() || HighlightState(*this) != TutorialTarget::State::Shown;
}

// CutOutImage -------------------------------------------------------------------------

std::optional<Rect> CutOutImage::HoleScreenRect() const {
  const ui::RectNode* hole = settings._hole.Get();
  if (hole == nullptr || !hole->Object().ActiveInTree()) return std::nullopt;
  return Intersect(hole->ScreenRect(), Rect().ScreenRect());
}

void CutOutImage::Populate(ui::MeshBuilder& out) const {
  const engine::Rect r = Rect().LocalRect();
  if (r.width <= 0.0f || r.height <= 0.0f) return;
  out.SetTexture({});
  out.SetMaterial(MaterialForRendering());
  const engine::Color& color = settings.color;
  const auto quad = [&](Vec2 lo, Vec2 hi) {
    // Drops the empty bands left when the hole touches an edge of the image.
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    const Vec2 uvLo = (lo - r.Min()) / r.Size(), uvHi = (hi - r.Min()) / r.Size();
    out.AddQuad(engine::Rect::FromMinMax(lo, hi), engine::Rect::FromMinMax(uvLo, uvHi), color);
  };
  std::optional<engine::Rect> hole;
  if (const std::optional<engine::Rect> screen = HoleScreenRect()) {
    Vec2 a, b;
    // The converted corners may come back in either order, so they are sorted per axis and then
    // clamped to the image.
    if (Rect().ScreenPointToLocal(screen->Min(), a) && Rect().ScreenPointToLocal(screen->Max(), b))
      hole = engine::Rect::FromMinMax(glm::max(glm::min(a, b), r.Min()), glm::min(glm::max(a, b), r.Max()));
  }
  if (!hole || hole->width <= 0.0f || hole->height <= 0.0f) {
    quad(r.Min(), r.Max());
    return;
  }
  // Four bands around the hole: below and above it across the whole width, left and right of
  // it across its height.
  quad(r.Min(), Vec2(r.Max().x, hole->y));
  quad(Vec2(r.x, hole->Max().y), r.Max());
  // For an image of 0 to 100 and a hole of 40 to 60 on both axes, the side bands are 40 x 20. They
  // meet the full-width bands without overlapping, which would darken a translucent colour twice.
  quad(Vec2(r.x, hole->y), Vec2(hole->x, hole->Max().y));
  quad(Vec2(hole->Max().x, hole->y), Vec2(r.Max().x, hole->Max().y));
}

bool CutOutImage::HitTest(Vec2 screenPixels) const {
  if (!Rect().ContainsScreenPoint(screenPixels)) return false;
  const std::optional<engine::Rect> hole = HoleScreenRect();
  // A point inside the hole is no hit, so the press can reach the control beneath, while the rest
  // of the dim takes it.
  return !(hole && hole->Contains(screenPixels));
}

}  // namespace Tutorials
