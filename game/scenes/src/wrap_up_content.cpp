/*
 * Builds what the player sees once a piece is finished: a glass cover to drag down over it, then a
 * reveal with a camera orbit, confetti, a banner, a gift and reward cards. BuildWrapUpContent
 * makes the objects through small helpers that share a Kit, and RevealTimeline supplies the
 * timeline that moves them and switches them on and off. The timeline's tracks and the director's
 * bindings are matched by position, so the two lists must change together. The camera has to go
 * under its rig before the timeline is made, because its local position there is the orbit's
 * starting point. The cover and the reveal's parts are built switched off and handed to the stage
 * manager's lists, and the reveal's open moment starts the reward cards.
 */
#include "game/scenes/wrap_up_content.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/curves.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/ui/builders.h"
#include "engine/ui/font.h"
#include "game/catalogue/item_materials.h"
#include "game/level/stage_manager.h"
#include "game/shell/layers_and_tags.h"
#include "game/shell/screen_camera.h"
#include "game/scenes/tutorial_content.h"
#include "game/shell/screen_layout.h"
#include "game/tutorial/anchor_names.h"
#include "game/wrap_up/rewards.h"
#include "game/wrap_up/timeline_controller.h"
#include "game/wrap_up/wrap_up.h"

namespace Tessarin::Miniva::Scenes {

namespace {

namespace gfx = engine::gfx;
namespace ui = engine::ui;
using engine::Color;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using Content::ItemSurface;

// The palette of the scenes' UI (build_list.cpp) and the confetti's colours.
constexpr Color kPaper{0.97f, 0.95f, 0.91f, 1.0f};
constexpr Color kInk{0.22f, 0.24f, 0.30f, 1.0f};
constexpr Color kMint{0.42f, 0.76f, 0.66f, 1.0f};
constexpr Color kCoral{0.93f, 0.55f, 0.50f, 1.0f};
constexpr Color kSand{0.93f, 0.82f, 0.58f, 1.0f};
constexpr Color kSky{0.50f, 0.70f, 0.90f, 1.0f};
constexpr Color kGold{0.99f, 0.81f, 0.38f, 1.0f};

// Used by both canvases built here, the drag hint's and the reveal's.
constexpr int kRevealCanvasOrder = 5;

// The reveal's frames at 25 per second, and its times.
constexpr int kFrameRate = 25;
// In seconds: 3.6, 3.68, 4.32 and 5.2. The loop starts just as the orbit ends (kOrbitEnd is 3.6),
// so the camera is at rest while the reveal waits for the swipe. The frames must stay in rising
// order.
constexpr int kLoopStartFrame = 90, kActionStartFrame = 92, kActionEndFrame = 108, kEndFrame = 130;
// The cast keeps the fraction: frame 92 gives 3.68, where integer division would give 3.
constexpr double Seconds(int frame) { return static_cast<double>(frame) / kFrameRate; }
constexpr float kCoverLiftStart = 0.35f, kCoverLiftEnd = 1.75f;
constexpr float kOrbitStart = 0.2f, kOrbitEnd = 3.6f;
constexpr double kBannerAt = 0.5, kConfettiAt = 0.35, kGiftAt = 3.1, kGiftGone = 4.85;
// Just after the lid is open at 4.32. The shrinking takes 0.45 s and ends at 4.8, before the gift
// is switched off at kGiftGone.
constexpr double kVanishAt = 4.35;

/// Scales the item copy that appears under it to fit a cube of `size` and stands it, centred,
/// on its own origin: catalogue items range from a child to a pyramid.
class RewardFit final : public engine::ComponentBase<RewardFit> {
 public:
  // Length of the longest side after fitting, in the parent's units.
  struct Settings {
    float size = 1.0f;
  };
  RewardFit() = default;
  // Leaves fitted_ at its initial false, so a copy measures the item under itself instead of
  // taking over the original's result.
  RewardFit(const RewardFit& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;

  // Looks again at each frame until a mesh turns up below, because the item arrives after this
  // component is built. It then fits once and stops, so an item swapped in later keeps the first
  // one's scale.
  void OnFrame() override {
    if (fitted_) return;
    engine::Bounds box;
    bool any = false;
    // Measuring in this node's own space takes its current scale and position out of the result.
    const engine::Mat4 toLocal = Transform().WorldToLocalMatrix();
    Collect(Transform(), toLocal, box, any);
    if (!any) return;
    // Set before the size test, so an item with an empty box ends the search too.
    fitted_ = true;
    const Vec3 size = box.Size();
    const float largest = std::max({size.x, size.y, size.z});
    // Guards the division below. The negated test also returns when the largest side is NaN, which
    // a plain <= 0 would let through.
    if (!(largest > 0.0f)) return;
    // With size 0.66, an item 3 units long gets 0.22, and one 0.33 long gets 2: small items grow
    // as well as large ones shrinking.
    const float s = settings.size / largest;
    Transform().SetLocalScale(Vec3(s));
    // The box was measured before scaling, so its centre and bottom are multiplied by s. A bottom
    // at 0.5 with s = 0.22 moves the node to y = -0.11, which puts the bottom on the parent's
    // origin. This replaces the node's earlier position and relies on the node having no rotation
    // of its own.
    Transform().SetLocalPosition(-s * Vec3(box.center.x, box.Min().y, box.center.z));
  }

 private:
  // Walks the whole tree below node, adding each mesh's bounds to box in the space of toLocal.
  // Renderers on the starting node itself do not count. any tells the caller whether box holds a
  // real value.
  static void Collect(const engine::NodeTransform& node, const engine::Mat4& toLocal, engine::Bounds& box, bool& any) {
    for (const engine::NodeTransform* child : node.Children()) {
      for (const gfx::MeshRenderer* r : child->Object().GetComponents<gfx::MeshRenderer>()) {
        // A renderer without a mesh has no bounds to add.
        if (!r->settings.mesh) continue;
        const engine::Bounds b = r->settings.mesh->GetBounds().Transformed(toLocal * r->Transform().LocalToWorldMatrix());
        if (any) {
          box.Encapsulate(b);
        } else {
          // The first bounds replace the default box instead of growing it, so the default never
          // becomes part of the result.
          box = b;
          any = true;
        }
      }
      Collect(*child, toLocal, box, any);
    }
  }
  bool fitted_ = false;
};

/// Everything the builders below share.
struct Kit {
  // Borrowed references: a Kit lives only as long as the build call that made it.
  engine::Runtime& rt;
  engine::Scene& scene;
  // Null when the runtime has no render system, and items is null then too. The builders still
  // create their objects, with null materials and no glass panes, so the handles and wiring stay
  // complete.
  gfx::RenderSystem* render;
  ItemMaterials* items;
};

// position is relative to parent, or to the scene when there is no parent.
SceneObject& Object(Kit& k, const std::string& name, SceneObject* parent = nullptr, Vec3 position = Vec3(0.0f)) {
  SceneObject& o = k.rt.CreateObjectIn(k.scene, name, parent != nullptr ? &parent->Transform() : nullptr);
  o.Transform().SetLocalPosition(position);
  return o;
}

// Takes over the mesh and gives it one material slot for each surface, in the order listed.
// Without item materials a null is still pushed, so the number of slots stays the same.
gfx::MeshRenderer& ItemMesh(SceneObject& o, gfx::Mesh mesh, std::vector<ItemSurface> surfaces, Kit& k) {
  auto& r = o.AddComponent<gfx::MeshRenderer>();
  r.settings.mesh = std::make_shared<gfx::Mesh>(std::move(mesh));
  for (ItemSurface s : surfaces) r.settings.materials.push_back(k.items != nullptr ? k.items->Surface(s) : nullptr);
  return r;
}

std::shared_ptr<gfx::Material> ParticleMaterial(Kit& k) {
  // The result is handed to many systems, which share the one material.
  return k.render != nullptr ? engine::CreateParticleMaterial(k.render->Device()) : nullptr;
}

/// A particle system with its renderer on a new object.
engine::ParticleSystem& Particles(Kit& k, const std::string& name, SceneObject* parent, engine::ParticleSystemDesc desc,
                                  const std::shared_ptr<gfx::Material>& material, Vec3 position = Vec3(0.0f)) {
  SceneObject& o = Object(k, name, parent, position);
  auto& system = o.AddComponent<engine::ParticleSystem>(std::move(desc));
  auto& renderer = o.AddComponent<engine::ParticleSystemRenderer>(material);
  renderer.settings.castShadows = false;
  renderer.settings.receiveShadows = false;
  return system;
}

/// A burst of count dots of one colour, thrown up in a cone from the node and falling back.
engine::ParticleSystemDesc Burst(const Color& color, int count, engine::FloatRange speed, float gravity, float lifetime,
                                 engine::FloatRange size, float cone) {
  engine::ParticleSystemDesc d;
  // Half a second longer than the longest-lived dot: a lifetime of 3 gives 3.5.
  d.main.duration = lifetime + 0.5f;
  d.main.looping = false;
  // Dots live between 80 and 100 percent of lifetime, so they do not all vanish at the same
  // moment: 2.4 to 3 seconds for a lifetime of 3.
  d.main.startLifetime = {0.8f * lifetime, lifetime};
  d.main.startSpeed = speed;
  d.main.startSize = size;
  d.main.startColor = color.ToLinear();
  d.main.gravityModifier = gravity;
  // Dots already thrown keep their own path when the node moves, which is what leaves a trail
  // behind a flying card.
  d.main.simulationSpace = engine::ParticleSpace::World;
  // Nothing here starts the systems by hand: the confetti and the gift's sparkles start when the
  // timeline switches their parent object on.
  d.main.playOnAwake = true;
  d.main.maxParticles = count + 8;
  // All dots come from the single burst at time zero. The card trails reverse this: they clear the
  // burst and set a rate.
  d.emission.rateOverTime = 0.0f;
  d.emission.bursts = {{.time = 0.0f, .count = count}};
  d.shape = {.type = engine::ParticleShapeType::Cone, .angle = cone, .radius = 0.2f};
  // White keys leave the start colour alone and change only the alpha: opaque for the first three
  // quarters of a dot's life, then fading to nothing.
  d.colorOverLifetime.keys = {{0.0f, Color(1, 1, 1, 1)}, {0.75f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}};
  return d;
}

// Centred text that lets touches through. Without bold the font stays as CreateText set it.
ui::Text& Label(SceneObject& parent, const std::string& name, const ui::RectDesc& at, const std::string& text,
                float size, const Color& color, bool bold, engine::Runtime& rt) {
  ui::Text& t = ui::CreateText(parent, name, at, text, size, color);
  t.settings.horizontalAlign = ui::HorizontalAlign::Center;
  t.settings.verticalAlign = ui::VerticalAlign::Middle;
  t.settings.rayCastTarget = false;
  if (bold) t.settings.font = ui::Font::DefaultBold(rt);
  return t;
}

ui::Image& Pill(SceneObject& parent, const std::string& name, const ui::RectDesc& at, const Color& color) {
  ui::Image& i = ui::CreateImage(parent, name, at, color);
  i.settings.rayCastTarget = false;
  return i;
}

// The cover -----------------------------------------------------------------------------------

SceneObject& BuildCover(Kit& k, const LevelSceneParts& parts, const WrapUpContentDesc& desc) {
  // The mount stands at the resting height, so the cover's local y is its distance above rest:
  // coverHeight at the start, 0 when it is down. The reveal's cover track counts on this, since it
  // begins at 0.
  SceneObject& mount = Object(k, "CoverMount", parts.stand.Get(), Vec3(0.0f, desc.restHeight, 0.0f));
  SceneObject& cover = Object(k, "Cover", &mount, Vec3(0.0f, desc.coverHeight, 0.0f));
  // A press on the case itself starts the drag as well as one on the piece below it.
  cover.SetLayer(Mobile::LayersAndTags::Layer_Marker);
  // The case's origin is at its base, so the box's centre is raised by half its height and the
  // collider spans from 0 to size.y.
  cover.AddComponent<engine::BoxCollider>(desc.cover.size, Vec3(0.0f, 0.5f * desc.cover.size.y, 0.0f));
  // What the tutorial's last step points at: the case's lower rim, where a finger takes it.
  const Vec3 rim(0.5f * desc.cover.size.x, 0.1f * desc.cover.size.y, 0.5f * desc.cover.size.z);
  AddTutorialAnchor(cover, Tutorials::AnchorNames::WrapUpCover, engine::Bounds{Vec3(0.0f, rim.y, 0.0f), rim});

  if (k.render != nullptr) {
    // Far panes first (their inner faces), then the near ones, after everything else
    // translucent: the liquid shows through the glass.
    const Color glass = Color(0.80f, 0.92f, 1.0f, 0.22f).ToLinear();
    auto inside = k.render->CreateLitMaterial(Color(glass.r, glass.g, glass.b, 0.14f), true);
    auto outside = k.render->CreateLitMaterial(glass, true);
    if (inside && outside) {
      // The two panes differ in which side they draw. A material that could not be made is passed
      // on as null, and the settings are applied only when both exist.
      inside->SetCullMode(gfx::CullMode::Front);
      // Queues one step apart fix the drawing order between the panes, whatever their distance
      // from the camera would suggest.
      inside->SetRenderQueue(gfx::RenderQueue::Transparent + 10);
      outside->SetRenderQueue(gfx::RenderQueue::Transparent + 11);
      for (auto* m : {inside.get(), outside.get()}) m->SetFloat("_Smoothness", 0.92f);
    }
    for (const bool inward : {true, false}) {
      SceneObject& pane = Object(k, inward ? "GlassInside" : "Glass", &cover);
      auto& r = pane.AddComponent<gfx::MeshRenderer>(
          std::make_shared<gfx::Mesh>(Content::BuildCoverGlassMesh(desc.cover, inward)), inward ? inside : outside);
      r.settings.castShadows = false;
      r.settings.receiveShadows = false;
    }
  }
  // No shadow: the frame's bars would draw lines over the piece, in the kept picture too.
  ItemMesh(Object(k, "Frame", &cover), Content::BuildCoverFrameMesh(desc.cover), {ItemSurface::Metal, ItemSurface::Matte}, k)
      .settings.castShadows = false;
  // Only the children change layer: the cover itself must keep the marker layer set above, or a
  // press on the case would no longer start the drag. This has to come after the panes and the
  // frame are created, as it walks the children that exist by now.
  for (engine::NodeTransform* part : cover.Transform().Children()) part->Object().SetLayerInTree(kWrapUpLayer);
  cover.SetActive(false);  // shown with the wrap-up group
  return cover;
}

/// "Drag the cover down" with an arrow that keeps pointing down, over the top of the screen.
SceneObject& BuildDragHint(Kit& k) {
  // Without a ray caster the canvas takes no touches, so the drag it asks for can reach the cover
  // beneath.
  ui::Canvas& canvas = ui::CreateCanvas(k.rt, "WrapUpCanvas", {.sortingOrder = kRevealCanvasOrder, .rayCaster = false});
  ui::RectNode& safe = ui::CreateRect(canvas.Object(), "SafeArea", ui::RectDesc::Stretch());
  safe.Object().AddComponent<Mobile::SafeArea>();
  ui::Image& pill = Pill(safe.Object(), "DragHint", ui::RectDesc::At({0.5f, 1.0f}, {0.0f, -330.0f}, {720.0f, 130.0f}),
                         Color(kPaper.r, kPaper.g, kPaper.b, 0.92f));
  Label(pill.Object(), "Text", ui::RectDesc::Stretch(), "Drag the cover down", 58.0f, kInk, true, k.rt);
  // The arrow moves within a holder placed by the layout, so a new screen size keeps it there.
  ui::RectNode& holder = ui::CreateRect(safe.Object(), "DragArrowHolder", ui::RectDesc::At({0.5f, 1.0f}, {0.0f, -490.0f}, {200.0f, 160.0f}));
  ui::Text& arrow = Label(holder.Object(), "DragArrow", ui::RectDesc::Stretch(), "\u2193", 130.0f, kCoral, true, k.rt);
  auto nudge = std::make_shared<engine::AnimationClip>();
  nudge->name = "Nudge";
  nudge->length = 0.9;
  // The empty path means the bound object itself. The arrow goes from 10 down to -22 and back to
  // 10, ending where it began, so the loop shows no jump. The clip's length, the track and the
  // timeline must all keep the same 0.9 seconds.
  nudge->channels.push_back({"", engine::AnimatedProperty::LocalPositionY,
                             engine::SmoothCurve(std::vector<engine::CurvePoint>{{0.0f, 10.0f}, {0.45f, -22.0f}, {0.9f, 10.0f}})});
  auto loop = std::make_shared<engine::Timeline>();
  loop->duration = 0.9;
  loop->Add("nudge", engine::AnimationTrack{.clips = {{.clip = nudge, .start = 0.0, .duration = 0.9}}});
  auto& player = holder.Object().AddComponent<engine::TimelinePlayer>();
  player.settings.timeline = loop;
  // One binding for the timeline's one track.
  player.settings.bindings = {arrow.Object().Handle()};
  player.settings.wrap = engine::TimelineWrap::Loop;
  player.settings.playOnAwake = true;
  return canvas.Object();
}

// The reveal ----------------------------------------------------------------------------------

std::shared_ptr<engine::AnimationClip> PopClip(float length, float overshoot) {
  // Grows from nothing past full size and settles at 1. With a length of 0.45 and an overshoot of
  // 1.12 the peak comes at 0.27 s. Since the last value is 1, whatever follows on the same object
  // should begin at scale 1.
  auto clip = std::make_shared<engine::AnimationClip>();
  clip->name = "Pop";
  clip->length = length;
  const std::vector<engine::CurvePoint> pop = {{0.0f, 0.0f}, {0.6f * length, overshoot}, {length, 1.0f}};
  // The same curve on the three axes keeps the object's proportions.
  for (auto p : {engine::AnimatedProperty::LocalScaleX, engine::AnimatedProperty::LocalScaleY,
                 engine::AnimatedProperty::LocalScaleZ})
    clip->channels.push_back({"", p, engine::SmoothCurve(pop)});
  return clip;
}

// One eased run from one uniform scale to another, without PopClip's overshoot.
std::shared_ptr<engine::AnimationClip> ScaleClip(const char* name, float length, float from, float to, engine::Ease ease) {
  auto clip = std::make_shared<engine::AnimationClip>();
  clip->name = name;
  clip->length = length;
  for (auto p : {engine::AnimatedProperty::LocalScaleX, engine::AnimatedProperty::LocalScaleY,
                 engine::AnimatedProperty::LocalScaleZ})
    clip->channels.push_back({"", p, engine::EasedCurve(ease, 0.0f, from, length, to)});
  return clip;
}

}  // namespace

// Adds eleven tracks, and the director binds objects to them by position, so adding, removing or
// reordering one means changing the bindings in BuildWrapUpContent too. cameraOffset is the
// camera's local position under the rig, the place it leaves from and returns to.
std::shared_ptr<engine::Timeline> RevealTimeline(const Vec3& cameraOffset) {
  auto tl = std::make_shared<engine::Timeline>();
  // 130 frames at 25 per second: 5.2 seconds.
  tl->duration = Seconds(kEndFrame);
  tl->frameRate = kFrameRate;
  const double end = tl->duration;

  // Once round the piece, dipping lower (about 8 degrees) half way, back where it began.
  engine::TransformTrack rig;
  // The lowest point at 1.9 s is the middle of the turn, which runs from 0.2 to 3.6 s.
  rig.localEulerAngles.x = engine::SmoothCurve(std::vector<engine::CurvePoint>{{0.0f, 0.0f}, {1.9f, -8.0f}, {kOrbitEnd, 0.0f}});
  // A full 360 degrees looks the same as 0, so the camera holds its starting view once the turn is
  // over.
  rig.localEulerAngles.y = engine::EasedCurve(engine::Ease::InOutSine, kOrbitStart, 0.0f, kOrbitEnd, 360.0f);
  tl->Add("camera rig", std::move(rig));
  // Closer half way round, back where it began when it holds.
  const std::vector<float> dollyTimes = {0.0f, 1.9f, kOrbitEnd};
  // The rig stands at the point the camera looks at, so scaling the offset brings the camera
  // straight towards it: 10 units away becomes 9.4 half way round.
  const std::vector<Vec3> dolly = {cameraOffset, 0.94f * cameraOffset, cameraOffset};
  tl->Add("camera", engine::TransformTrack{.localPosition = engine::Vec3Curve::Smooth(dollyTimes, dolly)});
  // The cover lifts off, slowly at first, and flies up out of the picture.
  tl->Add("cover", engine::TransformTrack{.localPosition = engine::Vec3Curve::OnAxis(
                                              1, engine::EasedCurve(engine::Ease::InCubic, kCoverLiftStart, 0.0f,
                                                                    kCoverLiftEnd, 18.0f))});
  // Starts at 0.35 s, together with the cover's lift, and stays on until the end.
  tl->Add("confetti", engine::ActivationTrack{.clips = {{kConfettiAt, end}}});
  tl->Add("banner", engine::ActivationTrack{.clips = {{kBannerAt, end}}});
  // A second track on the banner's object: the one before switches it on, this one scales it from
  // the same moment.
  tl->Add("banner pop", engine::AnimationTrack{.clips = {{.clip = PopClip(0.45f, 1.12f), .start = kBannerAt, .duration = 0.45}}});
  tl->Add("gift", engine::ActivationTrack{.clips = {{kGiftAt, kGiftGone}}});
  // The swipe scrubs the lid open (the action frames); after the release the box shrinks away.
  auto open = std::make_shared<engine::AnimationClip>();
  open->name = "Open";
  // From 3.68 to 4.32 s, so the clip is 0.64 s long.
  open->length = Seconds(kActionEndFrame) - Seconds(kActionStartFrame);
  const auto openLength = static_cast<float>(open->length);
  // The path is looked up by name below the bound gift, so it must match the names Bob and
  // LidHinge given in BuildWrapUpContent.
  open->channels.push_back({"Bob/LidHinge", engine::AnimatedProperty::LocalEulerX,
                            engine::EasedCurve(engine::Ease::OutQuad, 0.0f, 0.0f, openLength, 112.0f)});
  for (auto p : {engine::AnimatedProperty::LocalScaleX, engine::AnimatedProperty::LocalScaleY,
                 engine::AnimatedProperty::LocalScaleZ})
    open->channels.push_back({"", p, engine::EasedCurve(engine::Ease::OutQuad, 0.0f, 1.0f, openLength, 1.12f)});
  // Each clip takes up the gift's scale where the last left it: the pop ends at 1 at 3.55 s,
  // before the hold; opening goes from 1 to 1.12 by 4.32 s; vanishing starts from 1.12 at 4.35 s.
  // Changing one end value without its neighbour makes the box jump in size.
  tl->Add("gift clips",
          engine::AnimationTrack{.clips = {{.clip = PopClip(0.45f, 1.18f), .start = kGiftAt, .duration = 0.45},
                                           {.clip = open, .start = Seconds(kActionStartFrame), .duration = open->length},
                                           {.clip = ScaleClip("Vanish", 0.45f, 1.12f, 0.0f, engine::Ease::InQuad),
                                            .start = kVanishAt,
                                            .duration = 0.45}}});
  // Sparkles burst out of the gift when the swipe has opened it.
  tl->Add("gift burst", engine::ActivationTrack{.clips = {{Seconds(kActionEndFrame), end}}});
  // The hint shows while the reveal holds and goes as soon as the swipe moves it on.
  tl->Add("swipe hint", engine::ActivationTrack{.clips = {{Seconds(kLoopStartFrame) - 0.05, Seconds(kActionStartFrame) + 0.08}}});
  // The Done stage's drag hint has done its work: off from the reveal's first frame.
  tl->Add("drag hint", engine::ActivationTrack{});
  return tl;
}

// Returns handles to the parts it made. It adds to the stage manager's lists without clearing
// them, so a second call on the same scene would add a second set.
WrapUpContentParts BuildWrapUpContent(engine::Runtime& rt, engine::Scene& scene, const LevelSceneParts& parts,
                                      gfx::Camera& camera, const WrapUpContentDesc& desc) {
  WrapUpContentParts out;
  StageManager* machine = parts.stageManager.Get();
  // Checked before anything is created: a failure leaves the scene as it was and returns out as
  // default-constructed.
  if (machine == nullptr || !parts.stand || !parts.wrapUp) {
    engine::Log::Error("BuildWrapUpContent: the level scene has no stage manager, stand or wrap-up group");
    return out;
  }
  auto* render = rt.FindSystem<gfx::RenderSystem>();
  // Item materials are fetched only when there is a render system.
  Kit k{rt, scene, render, render != nullptr ? &ItemMaterials::Of(rt) : nullptr};

  // Done: the cover and its hint. ------------------------------------------------------------
  SceneObject& cover = BuildCover(k, parts, desc);
  out.cover = cover.Handle();
  // The component goes on the level's existing wrap-up group and gets the cover and the drag's
  // sensitivity.
  auto& wrapUp = parts.wrapUp->AddComponent<WrapUp>();
  wrapUp.settings._cover = cover.Handle();
  wrapUp.settings._sensitivity = desc.sensitivity;
  out.wrapUp = wrapUp.HandleAs<WrapUp>();
  SceneObject& dragHint = BuildDragHint(k);
  // BuildDragHint returns its canvas switched on, while BuildCover has already switched the cover
  // off. Both must be off here, because the stage manager's _wrapUp list is what shows them.
  dragHint.SetActive(false);
  machine->settings._wrapUp.push_back(cover.Handle());
  machine->settings._wrapUp.push_back(dragHint.Handle());

  // The camera goes under a rig at the point it looks at, which the reveal turns. ------------
  SceneObject& rig = Object(k, "CameraRig", nullptr, desc.cameraTarget);
  // Keeping the world position means the view does not jump. The rig has no rotation, so the
  // camera's local position becomes its offset from the target, which RevealTimeline is given
  // further down.
  camera.Transform().SetParent(&rig.Transform(), true);
  out.cameraRig = rig.Handle();

  // What the reveal switches on and off lives under one root of the final-preview group, each
  // part built inactive: showing the group shows the root, and the timeline the parts.
  SceneObject& props = Object(k, "RevealProps");

  // Confetti over the tray. -------------------------------------------------------------------
  SceneObject& confetti = Object(k, "Confetti", &props, Vec3(0.0f, 3.0f, 0.0f));
  confetti.Transform().SetLocalEulerAngles(Vec3(-90.0f, 0.0f, 0.0f));  // cones point up
  const auto dots = ParticleMaterial(k);
  // Runs on through both particle loops, so the confetti systems are numbered 0 to 5 and the
  // gift's sparkles 6 to 8.
  int n = 0;
  for (const Color& c : {kCoral, kMint, kSand, kSky, kGold, kPaper}) {
    // Six colours of 34 dots each, 204 in all.
    auto burst = Burst(c, 34, {7.0f, 11.5f}, 1.1f, 3.0f, {0.16f, 0.28f}, 42.0f);
    // Fixed seeds, 11 to 16, give the same confetti at each play, and a different one for each
    // colour keeps the systems from throwing their dots along the same paths.
    burst.main.randomSeed = 11 + static_cast<std::uint64_t>(n);
    burst.main.autoRandomSeed = false;
    Particles(k, "Confetti" + std::to_string(n++), &confetti, burst, dots);
  }
  confetti.SetActive(false);

  // The gift the rewards come out of. ---------------------------------------------------------
  SceneObject& gift = Object(k, "Gift", &props, desc.giftPosition);
  gift.Transform().SetLocalEulerAngles(Vec3(0.0f, 24.0f, 0.0f));
  SceneObject& bob = Object(k, "Bob", &gift);
  // The size is set on Bob and not on the gift, because the timeline's clips write the gift's own
  // scale and would replace it.
  bob.Transform().SetLocalScale(Vec3(1.5f));
  auto& bobbing = bob.AddComponent<AutoMove>();
  bobbing.settings._rangeModifier = 0.16f;
  bobbing.settings._speedModifier = 3.2f;
  bobbing.SetEnabled(false);  // the reveal enables it while it waits
  ItemMesh(Object(k, "Body", &bob), Content::BuildGiftBodyMesh(), {ItemSurface::Matte}, k);
  // The timeline turns this empty node, so the lid swings about one upper edge of the body instead
  // of its own middle.
  SceneObject& hinge = Object(k, "LidHinge", &bob, Vec3(0.0f, Content::kGiftBodyHeight, 0.5f * Content::kGiftWidth + 0.05f));
  ItemMesh(Object(k, "Lid", &hinge), Content::BuildGiftLidMesh(), {ItemSurface::Matte}, k);
  gift.SetActive(false);
  // A sibling of the gift, not its child: the gift shrinks and is switched off at 4.85 s, while
  // the sparkles that start at 4.32 s go on to the end.
  SceneObject& giftBurst = Object(k, "GiftBurst", &props, desc.giftPosition + Vec3(0.0f, 1.2f, 0.0f));
  giftBurst.Transform().SetLocalEulerAngles(Vec3(-90.0f, 0.0f, 0.0f));
  for (const Color& c : {kGold, kPaper, kCoral}) {
    auto burst = Burst(c, 30, {3.5f, 6.5f}, 0.8f, 1.4f, {0.1f, 0.2f}, 55.0f);
    Particles(k, "GiftBurst" + std::to_string(n++), &giftBurst, burst, dots);
  }
  giftBurst.SetActive(false);
  // Comes after the confetti, gift and sparkles are made, so the layer reaches all of them.
  props.SetLayerInTree(kWrapUpLayer);
  out.gift = gift.Handle();

  // The screen: banner, swipe hint, the cards' slots and labels. ------------------------------
  ui::Canvas& canvas = ui::CreateCanvas(rt, "RevealCanvas", {.sortingOrder = kRevealCanvasOrder, .rayCaster = false});
  // Inside the safe area, like the rest of the level's UI.
  ui::RectNode& safe = ui::CreateRect(canvas.Object(), "SafeArea", ui::RectDesc::Stretch());
  safe.Object().AddComponent<Mobile::SafeArea>();
  ui::RectNode& banner = ui::CreateRect(safe.Object(), "FinishedBanner", ui::RectDesc::At({0.5f, 1.0f}, {0.0f, -280.0f}, {860.0f, 360.0f}));
  Label(banner.Object(), "Stars", ui::RectDesc::At({0.5f, 1.0f}, {0.0f, -45.0f}, {600.0f, 90.0f}), "\u2605 \u2605 \u2605", 80.0f,
        kGold, true, rt);
  ui::Image& ribbon = Pill(banner.Object(), "Ribbon", ui::RectDesc::At({0.5f, 0.5f}, {0.0f, -5.0f}, {820.0f, 160.0f}), kMint);
  Label(ribbon.Object(), "Title", ui::RectDesc::Stretch(), "Finished!", 112.0f, Color::White(), true, rt);
  Label(banner.Object(), "Subtitle", ui::RectDesc::At({0.5f, 0.0f}, {0.0f, 40.0f}, {800.0f, 70.0f}), "Your little world is done",
        48.0f, kInk, false, rt);
  // Off until the timeline's banner track switches it on at 0.5 s.
  banner.Object().SetActive(false);

  ui::Image& hint = Pill(safe.Object(), "SwipeHint", ui::RectDesc::At({0.5f, 0.0f}, {0.0f, 200.0f}, {900.0f, 130.0f}),
                         Color(kPaper.r, kPaper.g, kPaper.b, 0.92f));
  Label(hint.Object(), "Text", ui::RectDesc::Stretch(), "\u2190  Swipe to open the gift", 54.0f, kInk, true, rt);
  hint.Object().SetActive(false);

  // Reward cards: the picker gives each a different item, the row shows them after the swipe.
  SceneObject& anchors = Object(k, "RewardAnchors");
  SceneObject& cardsRoot = Object(k, "RewardCards");
  // The row and the picker sit on the same object and are given the same cards in the loop below.
  auto& row = cardsRoot.AddComponent<RewardManager>();
  row.settings._delayTime = 0.18f;
  auto& picker = cardsRoot.AddComponent<RewardPicker>();
  // A negative count is taken as zero: the row and the picker are still created, with no cards.
  const int cards = std::max(desc.rewardCards, 0);
  const float spacing = 330.0f;
  for (int i = 0; i < cards; ++i) {
    const std::string id = std::to_string(i);
    // Centres the row on the screen: three cards stand at -330, 0 and 330, two at -165 and 165.
    const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(cards - 1)) * spacing;
    // The slot and the arc draw nothing; they mark the places on the screen that the card's end
    // and middle points are tied to.
    ui::RectNode& slot = ui::CreateRect(safe.Object(), "RewardSlot" + id, ui::RectDesc::At({0.5f, 0.0f}, {x, 350.0f}, {10.0f, 10.0f}));
    // Higher up and closer to the centre than the slot: a card ending at x = 330 has its middle
    // point at 132.
    ui::RectNode& arc = ui::CreateRect(safe.Object(), "RewardArc" + id, ui::RectDesc::At({0.5f, 0.0f}, {0.4f * x, 1150.0f}, {10.0f, 10.0f}));
    ui::Image& labelBack = Pill(safe.Object(), "RewardLabel" + id, ui::RectDesc::At({0.5f, 0.0f}, {x, 190.0f}, {310.0f, 76.0f}),
                                Color(kPaper.r, kPaper.g, kPaper.b, 0.92f));
    ui::Text& name = Label(labelBack.Object(), "Name", ui::RectDesc::Stretch(6.0f), "", 38.0f, kInk, true, rt);
    labelBack.Object().SetActive(false);

    // Makes a scene object tied to a rectangle of the canvas, so that a card flying through the
    // scene can head for a place the screen layout decides. distance is handed to the anchor as it
    // is.
    auto anchor = [&](const std::string& anchorName, ui::RectNode& target, float distance) -> SceneObject& {
      SceneObject& o = Object(k, anchorName, &anchors);
      auto& a = o.AddComponent<Mobile::ScreenAnchor>();
      a.settings._anchorType = Mobile::ScreenAnchor::AnchorType::Target;
      a.settings._updateType = Mobile::ScreenAnchor::UpdateType::Update;
      a.settings._target = target.HandleAs<ui::RectNode>();
      a.settings._distance = distance;
      return o;
    };
    // The end point has a smaller distance than the middle one, 10.5 against 13.
    SceneObject& endPoint = anchor("End" + id, slot, 10.5f);
    SceneObject& midPoint = anchor("Middle" + id, arc, 13.0f);

    SceneObject& card = Object(k, "RewardCard" + id, &cardsRoot);
    SceneObject& start = Object(k, "Start", &card);
    // A world position. RevealProps stands at the origin, so giftPosition means the same point
    // here as it does for the gift, and the card starts 0.7 above it.
    start.Transform().SetPosition(desc.giftPosition + Vec3(0.0f, 0.7f, 0.0f));
    SceneObject& flying = Object(k, "Reward", &card);
    flying.Transform().SetPosition(start.Transform().Position());
    // Tipped towards the camera, so the item on it shows from the front as it turns.
    flying.Transform().SetLocalEulerAngles(Vec3(-22.0f, 0.0f, 0.0f));
    auto& plinth = ItemMesh(flying, Content::BuildRewardPlinthMesh(0.44f), {ItemSurface::Gloss}, k);
    plinth.settings.castShadows = false;
    SceneObject& itemParent = Object(k, "Item", &flying);
    // The picked item goes under this node, which is handed on below as _rewardParent; RewardFit
    // then brings its longest side to 0.66.
    itemParent.AddComponent<RewardFit>().settings.size = 0.66f;
    // Sparkles behind the card on its way, for as long as it flies.
    std::vector<engine::Ref<SceneObject>> trails;
    for (const Color& c : {kGold, kPaper}) {
      // Burst is called with no dots only for its other settings; the lines below turn it into a
      // steady stream.
      engine::ParticleSystemDesc d = Burst(c, 0, {0.1f, 0.5f}, -0.1f, 0.5f, {0.1f, 0.2f}, 80.0f);
      // Equal to the card's _introTime. Burst leaves looping off, so the stream stops after one
      // second.
      d.main.duration = 1.0f;
      // Burst would allow only 8 with a count of 0. At 45 a second and at most half a second of
      // life, about 23 are alive at once.
      d.main.maxParticles = 80;
      d.emission.bursts.clear();
      d.emission.rateOverTime = 45.0f;
      // The first pass finds the list empty and makes Trail1, the second Trail2. The loop needs at
      // least two colours, because trails[0] and trails[1] are read below.
      trails.push_back(Particles(k, trails.empty() ? "Trail1" : "Trail2", &flying, d, dots).Object().Handle());
    }
    // Hangs on the end point instead of the card, so the sparkles belong to the place where the
    // card arrives.
    SceneObject& burst = Particles(k, "Burst", &endPoint, Burst(kGold, 26, {2.0f, 3.6f}, 0.4f, 0.8f, {0.08f, 0.16f}, 80.0f), dots).Object();

    auto& reward = card.AddComponent<RewardBehaviour>();
    reward.settings._startPoint = start.Handle();
    reward.settings._middlePoint = midPoint.Handle();
    reward.settings._endPoint = endPoint.Handle();
    reward.settings._rewardObject = flying.Handle();
    reward.settings._introTime = 1.0f;
    // Runs from 0 to 1, fast at first: at 0.5 it has already reached 0.875.
    reward.settings._animCurve = engine::EasedCurve(engine::Ease::OutCubic, 0.0f, 0.0f, 1.0f, 1.0f);
    reward.settings._fx = burst.Handle();
    reward.settings._followTrail1 = trails[0];
    reward.settings._followTrail2 = trails[1];
    reward.settings._rewardParent = itemParent.Handle();
    reward.settings._text = name.HandleAs<ui::Text>();
    // The label lives on the canvas, not under the card, so switching the card's object would not
    // reach it by itself; the card points this component at it.
    card.AddComponent<Mobile::MatchOnOff>().settings._target = labelBack.Object().Handle();
    // The row gets the card objects and the picker their behaviours, in the same order.
    row.settings._rewards.push_back(card.Handle());
    picker.settings._rewards.push_back(reward.HandleAs<RewardBehaviour>());
  }
  // After the loop, so the layer covers the cards with their plinths and trails.
  cardsRoot.SetLayerInTree(kWrapUpLayer);
  out.rewards = row.HandleAs<RewardManager>();

  // The reveal itself. -------------------------------------------------------------------------
  SceneObject& revealObject = Object(k, "Reveal");
  auto& director = revealObject.AddComponent<engine::TimelinePlayer>();
  // Read after the camera has been put under the rig; before that it would not be the offset from
  // the target.
  director.settings.timeline = RevealTimeline(camera.Transform().LocalPosition());
  // One entry for each track of RevealTimeline, in the order they are added there. The banner and
  // the gift appear twice, because each has one track that switches it and another that scales it.
  director.settings.bindings = {rig.Handle(),      camera.Object().Handle(), cover.Handle(), confetti.Handle(),
                                banner.Object().Handle(), banner.Object().Handle(), gift.Handle(), gift.Handle(),
                                giftBurst.Handle(),       hint.Object().Handle(),   dragHint.Handle()};
  auto& reveal = revealObject.AddComponent<TimelineController>();
  reveal.settings._director = director.HandleAs<engine::TimelinePlayer>();
  reveal.settings._originalFrameRate = kFrameRate;
  // These frames are the same constants the timeline's clips are timed by, so change the constants
  // and not the values here, or the swipe would no longer match the lid's movement.
  reveal.settings._loopStartFrame = kLoopStartFrame;
  reveal.settings._actionStartFrame = kActionStartFrame;
  reveal.settings._actionEndFrame = kActionEndFrame;
  reveal.settings._endFrame = kEndFrame;
  // The gift's bobbing, which was built disabled.
  reveal.settings._autoMove = bobbing.HandleAs<AutoMove>();
  // Links the gift to the cards: the reveal's open moment calls the row's StartAnimation.
  reveal.settings._onOpenMoment.AddListener(row.HandleAs<RewardManager>(), &RewardManager::StartAnimation);
  out.director = director.HandleAs<engine::TimelinePlayer>();
  out.reveal = reveal.HandleAs<TimelineController>();

  // Nothing of the finished piece's content may run before the piece is finished (the
  // reveal's first frame puts the cover on the tray): off until the stage machine shows it.
  for (SceneObject* o : {&revealObject, &props, &anchors, &cardsRoot, &canvas.Object()}) {
    o->SetActive(false);
    // The cover is in the _wrapUp list instead, and the camera rig is in neither: the camera is
    // its child and has to work in the earlier stages too.
    machine->settings._finalPreview.push_back(o->Handle());
  }
  return out;
}

}  // namespace Tessarin::Miniva::Scenes
