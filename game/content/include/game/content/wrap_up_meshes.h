#pragma once
// The wrap-up's shapes: the glass cover that closes over a finished piece (its panes and its
// frame), the gift box the reward cards fly out of, and the little plinth a reward item stands
// on. Frames, gift and plinth are item meshes (item_meshes.h: authored sRGB vertex colours, no
// colour regions) drawn with the item surfaces; the panes are plain geometry for a translucent
// material.

#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva::Content {

/// The cover: a glass box open at the bottom. Its origin is the middle of its bottom edge, so
/// at local height 0 it stands on what it covers.
struct CoverDesc {
  /// Outer width and depth (x, z) and height (y).
  engine::Vec3 size{8.6f, 4.2f, 8.6f};
  /// Thickness of the frame's bars.
  float bar = 0.14f;
};

/// The five panes (four sides and the top), inset into the frame. inward: the faces point into
/// the box (drawn with front faces culled so the far panes show behind the near ones).
engine::gfx::Mesh BuildCoverGlassMesh(const CoverDesc& desc = {}, bool inward = false);
/// The frame along the twelve edges, a band round the bottom and a knob on the top. Sub-mesh 0
/// is brass (a metal surface), 1 the wooden knob and band (matte).
engine::gfx::Mesh BuildCoverFrameMesh(const CoverDesc& desc = {});

/// The gift box, front towards -z, resting on y = 0: sub-mesh 0 its body (and ribbon), with the
/// top at y = bodyHeight. The lid is separate so it can open.
inline constexpr float kGiftBodyHeight = 0.9f;
inline constexpr float kGiftWidth = 1.2f;
engine::gfx::Mesh BuildGiftBodyMesh();
/// The lid with its ribbon and bow, hinged at its back edge: the origin is that edge's middle,
/// the lid lies towards -z from it.
engine::gfx::Mesh BuildGiftLidMesh();

/// A round plinth for one reward item, its top at y = 0: a gold rim round a cream top.
engine::gfx::Mesh BuildRewardPlinthMesh(float radius = 0.62f);

}  // namespace Tessarin::Miniva::Content
