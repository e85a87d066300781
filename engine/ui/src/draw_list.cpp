#include "engine/ui/draw_list.h"

#include <array>

#include "walk.h"

namespace engine::ui {

std::size_t UiDrawList::VertexCount() const {
  std::size_t n = 0;
  for (const UiBatch& b : batches) n += b.vertices.size();
  return n;
}

std::size_t UiDrawList::TriangleCount() const {
  std::size_t n = 0;
  for (const UiBatch& b : batches) n += b.indices.size() / 3;
  return n;
}

UiBatch& MeshBuilder::Current() {
  if (out_.batches.empty() || out_.batches.back().texture != texture_ || out_.batches.back().atlas != atlas_ ||
      out_.batches.back().material != material_) {
    out_.batches.push_back({texture_, atlas_, material_, {}, {}});
  }
  return out_.batches.back();
}

namespace {

constexpr std::size_t kMaxPoints = 16 + 4;  // a polygon grows by at most one point per clip edge

struct ClipVertex {
  Vec2 p;
  Vec2 uv;
};

// One Sutherland-Hodgman step against the half-plane sign * (p[axis] - value) <= 0.
std::size_t ClipEdge(const ClipVertex* in, std::size_t n, ClipVertex* out, int axis, float value, float sign) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % n];
    const float da = sign * (a.p[axis] - value), db = sign * (b.p[axis] - value);
    if (da <= 0.0f) out[m++] = a;
    if ((da <= 0.0f) != (db <= 0.0f)) {
      const float t = da / (da - db);
      out[m++] = {a.p + (b.p - a.p) * t, a.uv + (b.uv - a.uv) * t};
    }
  }
  return m;
}

}  // namespace

void MeshBuilder::AddPolygon(std::span<const Vec2> local, std::span<const Vec2> uv, const Color& color) {
  const std::size_t n = std::min({local.size(), uv.size(), std::size_t{16}});
  if (n < 3) return;
  std::array<ClipVertex, kMaxPoints> a{}, b{};
  for (std::size_t i = 0; i < n; ++i) a[i] = {Vec2(matrix_ * Vec4(local[i], 0.0f, 1.0f)), uv[i]};
  std::size_t count = n;
  ClipVertex* poly = a.data();
  if (clip_ != nullptr) {
    count = ClipEdge(a.data(), count, b.data(), 0, clip_->x, -1.0f);
    count = ClipEdge(b.data(), count, a.data(), 0, clip_->x + clip_->width, 1.0f);
    count = ClipEdge(a.data(), count, b.data(), 1, clip_->y, -1.0f);
    count = ClipEdge(b.data(), count, a.data(), 1, clip_->y + clip_->height, 1.0f);
    if (count < 3) return;
  }
  const Color c(color.r * scale_.r, color.g * scale_.g, color.b * scale_.b, color.a * scale_.a);
  if (c.a <= 0.0f) return;
  UiBatch& batch = Current();
  const auto base = static_cast<std::uint32_t>(batch.vertices.size());
  for (std::size_t i = 0; i < count; ++i) batch.vertices.push_back({poly[i].p, poly[i].uv, c});
  for (std::uint32_t i = 1; i + 1 < count; ++i) {
    batch.indices.push_back(base);
    batch.indices.push_back(base + i);
    batch.indices.push_back(base + i + 1);
  }
}

void MeshBuilder::AddQuad(const Rect& r, const Rect& uv, const Color& color) {
  const std::array<Vec2, 4> p = {r.Min(), Vec2(r.x + r.width, r.y), r.Max(), Vec2(r.x, r.y + r.height)};
  const std::array<Vec2, 4> t = {uv.Min(), Vec2(uv.x + uv.width, uv.y), uv.Max(), Vec2(uv.x, uv.y + uv.height)};
  AddPolygon(p, t, color);
}

void BuildDrawList(Canvas& canvas, UiDrawList& out) {
  // Lay every label out first: a label may add glyphs that grow a shared atlas, which
  // would change the texture coordinates of labels already written.
  const float ppu = canvas.RootCanvas().ScaleFactor();
  // Subtrees wholly outside their clip are skipped; the bound test lays their labels out in
  // walk order (down to a clip inside them), so the atlas grows as if everything were drawn.
  const detail::Region region{.box = {}, .ink = true, .pixelsPerUnit = ppu};
  detail::CulledWalk(canvas.Transform(), {}, region, false, [ppu](SceneObject& o, const detail::WalkState&) {
    detail::ForGraphics(o, [ppu](Graphic& g) {
      if (auto* t = dynamic_cast<Text*>(&g)) t->Layout(ppu);
    });
  });
  detail::CulledWalk(canvas.Transform(), {}, region, false, [&](SceneObject& o, const detail::WalkState& s) {
    detail::ForGraphics(o, [&](Graphic& g) {
      const Color tint = g.Tint();
      MeshBuilder mb(out, g.Transform().LocalToWorldMatrix(), Color(tint.r, tint.g, tint.b, tint.a * s.alpha),
                     s.clipped ? &s.clip : nullptr, ppu);
      g.Populate(mb);
    });
  });
}

void BuildDrawList(Runtime& runtime, UiDrawList& out) {
  out.Clear();
  for (Canvas* c : RootCanvases(runtime)) {
    c->UpdateLayout();
    BuildDrawList(*c, out);
  }
}

}  // namespace engine::ui
