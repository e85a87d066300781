#pragma once
// The level scene's wrap-up content: what the Done stage shows and what the finished piece is
// revealed with.
//
// BuildWrapUpContent makes, in the level scene being built:
//   wrap-up group (from Done on):
//     "Cover" under the stand's "CoverMount" (at the plinth's top): a glass case hovering
//       `coverHeight` above the piece, with a collider on the marker layer so that a press on
//       it starts the drag too; the WrapUp on the wrap-up group drags it;
//     "WrapUpCanvas": the hint "Drag the cover down" with a bobbing arrow;
//   final-preview group (once the piece is finished):
//     "Reveal": the timeline player and its controller (the reveal, below);
//     "CameraRig": the main camera's new parent, at the point it looks at, which the reveal
//       turns (the camera keeps its world pose until then);
//     "RevealProps", whose parts the reveal switches on and off: "Confetti", bursts of
//       coloured dots over the tray; "Gift", the box the rewards fly out of, bobbing while the
//       reveal waits for the swipe; "GiftBurst", the sparkles when it opens;
//     "RewardAnchors" and "RewardCards": three cards with a random catalogue item each, flying
//       from the gift to a row of slots on the screen, then spinning;
//     "RevealCanvas": the "Finished!" banner, the swipe hint and the cards' name labels.
//
// The reveal (frames at 25 per second): after 0.3 s the cover lifts off and away, confetti
// bursts and the banner pops in while the camera circles the piece once, dipping lower and
// closer on the way and coming back to where it began; the gift pops up in front of the piece
// and at frame 90 the reveal holds with the gift bobbing and the hint shown; a swipe to the
// left over half the screen's width opens the lid (frames 92 to 108), then the cards fly out
// and the gift shrinks away; the reveal ends at frame 130 and the menu opens 4 s later (or
// 15 s after the cover closed, by the stage machine, whichever comes first).

#include "engine/anim/timeline.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"
#include "game/content/wrap_up_meshes.h"
#include "game/scenes/build_list.h"

namespace Tessarin::Miniva {
class WrapUp;
class TimelineController;
class RewardManager;
}  // namespace Tessarin::Miniva

namespace Tessarin::Miniva::Scenes {

/// The layer of what the wrap-up shows around the piece (the cover's glass and frame, the gift,
/// the confetti, the reward cards): left out of the picture kept of the finished piece.
inline constexpr int kWrapUpLayer = 12;

struct WrapUpContentDesc {
  Content::CoverDesc cover;
  /// Local height of the stand's plinth top under the stand (where the cover comes to rest).
  float restHeight = -0.9f;
  /// How far above its resting place the cover waits at the start of Done.
  float coverHeight = 3.0f;
  /// WrapUp's drag factor; with it the cover keeps up with a finger at about 45 frames per second.
  float sensitivity = 800.0f;
  /// Where the main camera looks (the rig's pivot), world.
  engine::Vec3 cameraTarget{0.0f, -0.9f, 0.0f};
  /// World position of the gift (in front of the stand, as seen from the camera's start).
  engine::Vec3 giftPosition{0.0f, 3.4f, -9.0f};
  /// Reward cards in the row.
  int rewardCards = 3;
};

struct WrapUpContentParts {
  engine::Ref<WrapUp> wrapUp;
  engine::Ref<engine::SceneObject> cover;
  engine::Ref<engine::SceneObject> cameraRig;
  engine::Ref<engine::TimelinePlayer> director;
  engine::Ref<TimelineController> reveal;
  engine::Ref<RewardManager> rewards;
  engine::Ref<engine::SceneObject> gift;
};

/// The reveal's timeline (tracks in this order: camera rig, camera, cover, confetti, banner,
/// banner pop, gift, gift clips, gift burst, swipe hint, drag hint) for a camera at cameraOffset
/// from the rig.
std::shared_ptr<engine::Timeline> RevealTimeline(const engine::Vec3& cameraOffset);

/// Builds the content listed at the top of this file into a level scene whose StageManager it
/// adds the new objects' roots to (wrap-up and final-preview groups). camera is the main camera.
/// Needs a RenderSystem for anything to be drawn.
WrapUpContentParts BuildWrapUpContent(engine::Runtime& runtime, engine::Scene& scene, const LevelSceneParts& parts,
                                      engine::gfx::Camera& camera, const WrapUpContentDesc& desc = {});

}  // namespace Tessarin::Miniva::Scenes
