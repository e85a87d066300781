/*
 * Builds the game's scenes in code: the shell's managers and screens, the menu, and the level's
 * stage machine with its groups and controls. MinivaBuildList packs the options into scene
 * definitions, whose functions fill a scene when they are called. A builder creates objects and
 * then wires them by storing handles in the settings of their components. The scenes do not hold
 * pointers to each other: the menu looks the settings panel up in the runtime, and menu and level
 * share the saved piece through PieceSave. A canvas is filled before FitIntoSafeArea rearranges
 * it, and the level's content is built last, from the parts gathered until then.
 */
#include "game/scenes/build_list.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "engine/ui/group.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "game/level/stage_bar.h"
#include "game/planting/planting_manager.h"
#include "game/presentation/picture_gallery.h"
#include "game/save/piece_save.h"
#include "game/scenes/tutorial_content.h"
#include "game/shell/boot.h"
#include "game/shell/feedback.h"
#include "game/shell/plox.h"
#include "game/shell/screen_layout.h"
#include "game/shell/settings_ui.h"
#include "game/shell/shell_services.h"
#include "game/tutorial/anchor_names.h"

namespace Tessarin::Miniva::Scenes {

namespace {

using engine::Color;
using engine::Vec2;
using engine::ui::RectDesc;
namespace ui = engine::ui;

// The palette: calm pastels on a warm paper white.
constexpr Color kPaper{0.97f, 0.95f, 0.91f, 1.0f};
constexpr Color kInk{0.22f, 0.24f, 0.30f, 1.0f};
constexpr Color kMint{0.42f, 0.76f, 0.66f, 1.0f};
constexpr Color kCoral{0.93f, 0.55f, 0.50f, 1.0f};
constexpr Color kSky{0.50f, 0.70f, 0.90f, 1.0f};
constexpr Color kSand{0.93f, 0.82f, 0.58f, 1.0f};
// The alpha of 0.55 lets the screen below show through behind the settings and quit boxes.
constexpr Color kDim{0.10f, 0.12f, 0.16f, 0.55f};
constexpr Color kSlotIdle{0.86f, 0.86f, 0.88f, 1.0f};
constexpr Color kSlotCurrent{0.98f, 0.85f, 0.45f, 1.0f};
// The same numbers as kMint and kCoral, but separate constants: a change to the palette has to be
// repeated here if the slots are to follow it.
constexpr Color kSlotWon{0.42f, 0.76f, 0.66f, 1.0f};
constexpr Color kSlotFailed{0.93f, 0.55f, 0.50f, 1.0f};

// Sorting orders of the root canvases: scene UI below the shell's screens, the cover on top.
constexpr int kSceneCanvasOrder = 0;
// The tutorial's canvas (kTutorialCanvasOrder, 40) sits between the scene's 0 and this 50, so an
// open settings panel covers a running tutorial. Keep the order 0, 40, 50, 60, 100, 200 when
// adding a canvas.
constexpr int kSettingsCanvasOrder = 50;
constexpr int kQuitCanvasOrder = 60;
constexpr int kFadeCanvasOrder = 100;
// Above the fade cover too, so the readout can still be read while a fade hides the screen.
constexpr int kFrameRateCanvasOrder = 200;

// Large, rounded-looking touch targets: 150 canvas units high at 1080 wide.
constexpr Vec2 kButtonSize{400.0f, 150.0f};

// A mixer given in the options wins over the audio device's shared one. The result must not be
// null, because BuildManagerScene dereferences it to load the click.
std::shared_ptr<engine::AudioMixer> MixerFor(engine::Runtime& rt, const MinivaBuildOptions& options) {
  if (options.mixer) return options.mixer;
  return engine::AudioSystem::Of(rt).Device().SharedMixer();
}

// Null when the runtime has no Resources, in which case the button effect is left without a clip.
// The sound is loaded in the format of the mixer that will play it, so the mixer has to be chosen
// first.
std::shared_ptr<const engine::AudioClip> ButtonClip(engine::Runtime& rt, const engine::AudioMixer& mixer) {
  const engine::Resources* resources = Mobile::ShellServices::Resources(rt);
  if (resources == nullptr) return nullptr;
  return engine::AudioClip::LoadWav(resources->AssetFile("Audio/click", ".wav"), mixer.Format());
}

// Returns the component so that MakeButton can copy its settings into a listener; the component
// itself stays on the object.
Mobile::AudioEffect& AddButtonSound(engine::SceneObject& object) {
  auto& effect = object.AddComponent<Mobile::AudioEffect>();
  effect.settings._type = Mobile::AudioEffects::AudioEffectType::Button;
  return effect;
}

// A palette button with the click sound attached. onClick may be empty: callers that want a member
// function called pass {} and add it as a listener to the returned button, so the sound is then
// added before the action.
ui::Button& MakeButton(engine::SceneObject& parent, const char* name, const RectDesc& desc, const char* label,
                       const Color& color, std::function<void()> onClick) {
  ui::Button& b = ui::CreateButton(parent, name, desc, label, color, std::move(onClick));
  // The listener keeps the sound's configuration, not a handle: a copy of the button plays its own.
  b.onClick.AddListener([sound = AddButtonSound(b.Object()).settings] { Mobile::AudioEffect::Play(sound); });
  return b;
}

/// A row of the settings panel: an image whose alpha shows the state, the label with its
/// ON/OFF word; the toggle takes the row's clicks, flips and calls onChange.
Mobile::ColorToggle& MakeColorToggle(engine::SceneObject& parent, const char* name, float y, const char* label,
                                     std::function<void(bool)> onChange) {
  // y is measured down from the top edge of the settings box, so it is negative. The pivot follows
  // the anchor: a row at -210 with a height of 140 covers 210 to 350, and the next one at -380
  // starts 30 units below it.
  ui::Image& row = ui::CreateImage(parent, name, RectDesc::At({0.5f, 1.0f}, {0.0f, y}, {720.0f, 140.0f}), kMint);
  ui::Text& text = ui::CreateText(row.Object(), "Label", RectDesc::Stretch(24.0f), label, 60.0f, Color::White());
  text.settings.horizontalAlign = ui::HorizontalAlign::Center;
  text.settings.verticalAlign = ui::VerticalAlign::Middle;
  auto& toggle = row.Object().AddComponent<Mobile::ColorToggle>();
  toggle.settings._source = row.HandleAs<ui::Image>();
  // Starts as on, in step with the ": ON" that the callers write into their labels; change both
  // together.
  toggle.settings._isOn = true;
  toggle._action.AddListener(std::move(onChange));
  row.Object().AddComponent<Mobile::ColorToggle_Text>();
  AddButtonSound(row.Object());
  return toggle;
}

void BuildSettingsScreen(engine::Runtime& rt, Mobile::GameManager& boot) {
  ui::Canvas& canvas = ui::CreateCanvas(rt, "SettingsCanvas", {.sortingOrder = kSettingsCanvasOrder});
  ui::Image& panel = ui::CreateImage(canvas.Object(), "SettingsPanel", RectDesc::Stretch(), kDim);
  auto& settingsUi = panel.Object().AddComponent<Mobile::SettingsUI>();
  // The toggles below capture this handle instead of the reference and test it at the moment of
  // the click, so a click after the panel is gone does nothing.
  const engine::Ref<Mobile::SettingsUI> s = settingsUi.HandleAs<Mobile::SettingsUI>();
  // The 1190 units add up as follows: the title covers 60 to 170 from the top, the rows 210 to
  // 860, and the close button, 70 from the bottom and 150 high, 970 to 1120. A fifth row of 140
  // would not fit between the last row and the button without a taller box.
  ui::Image& box = ui::CreateImage(panel.Object(), "SettingsBox", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {860.0f, 1190.0f}), kPaper);
  // Top to bottom, with room between them: the title, four rows of 140 and the close button.
  ui::Text& title = ui::CreateText(box.Object(), "SettingsTitle", RectDesc::At({0.5f, 1.0f}, {0.0f, -60.0f}, {760.0f, 110.0f}),
                                   "Settings", 72.0f, kInk);
  title.settings.horizontalAlign = ui::HorizontalAlign::Center;
  settingsUi.settings._haptics = MakeColorToggle(box.Object(), "HapticsToggle", -210.0f, "Haptics: ON", [s](bool on) {
                        if (s) s->ToggleHaptics(on);
                      }).HandleAs<Mobile::ColorToggle>();
  settingsUi.settings._sound = MakeColorToggle(box.Object(), "SoundToggle", -380.0f, "Sound: ON", [s](bool on) {
                      if (s) s->ToggleSound(on);
                    }).HandleAs<Mobile::ColorToggle>();
  settingsUi.settings._notifications = MakeColorToggle(box.Object(), "NotificationsToggle", -550.0f, "Reminders: ON", [s](bool on) {
                              if (s) s->ToggleNotification(on);
                            }).HandleAs<Mobile::ColorToggle>();
  // ON: the tutorial shows in the next level played (switching it on again replays it).
  settingsUi.settings._tutorial = MakeColorToggle(box.Object(), "TutorialToggle", -720.0f, "Tutorial: ON", [s](bool on) {
                         if (s) s->ToggleTutorial(on);
                       }).HandleAs<Mobile::ColorToggle>();
  MakeButton(box.Object(), "SettingsCloseButton", RectDesc::At({0.5f, 0.0f}, {0.0f, 70.0f}, kButtonSize), "Close", kSky,
             {})
      .onClick.AddListener(s, &Mobile::SettingsUI::Close);
  // Gives the GameManager its way to the panel. The menu does not use this link; it searches for
  // the SettingsUI by type.
  boot.settings._settingsUI = s;
}

void BuildQuitDialog(engine::Runtime& rt, Mobile::QuitManager& quitManager) {
  ui::Canvas& canvas = ui::CreateCanvas(rt, "QuitCanvas", {.sortingOrder = kQuitCanvasOrder});
  // The dim image spans the screen and is left as a ray cast target, so a press beside the box
  // lands on it and not on the controls underneath.
  ui::Image& dialog = ui::CreateImage(canvas.Object(), "QuitDialog", RectDesc::Stretch(), kDim);
  auto& quit = dialog.Object().AddComponent<Mobile::QuitUI>();
  const engine::Ref<Mobile::QuitUI> q = quit.HandleAs<Mobile::QuitUI>();
  ui::Image& box = ui::CreateImage(dialog.Object(), "QuitBox", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {860.0f, 520.0f}), kPaper);
  ui::Text& text = ui::CreateText(box.Object(), "QuitText", RectDesc::At({0.5f, 1.0f}, {0.0f, -130.0f}, {760.0f, 160.0f}),
                                  "Leave the game?", 64.0f, kInk);
  text.settings.horizontalAlign = ui::HorizontalAlign::Center;
  // The two buttons mirror each other around the middle: centres at -210 and 210 with a width of
  // 360 leave 60 units between them, and the outer edges at 390 stay inside the box's half width
  // of 430.
  ui::CreateButton(box.Object(), "QuitConfirmButton", RectDesc::At({0.5f, 0.0f}, {-210.0f, 120.0f}, {360.0f, 150.0f}),
                   "Leave", kCoral)
      .onClick.AddListener(q, &Mobile::QuitUI::Quit);
  ui::CreateButton(box.Object(), "QuitCancelButton", RectDesc::At({0.5f, 0.0f}, {210.0f, 120.0f}, {360.0f, 150.0f}),
                   "Stay", kMint)
      .onClick.AddListener(q, &Mobile::QuitUI::Close);
  // The dialog starts hidden. Only the dialog object is switched off, not its canvas, and the
  // QuitManager reaches it through the handle stored next.
  dialog.Object().SetActive(false);
  quitManager.settings._quitUI = q;
}

/// Moves every element of a root canvas into a new "SafeArea" panel that follows the screen's
/// safe area; the elements named in fullScreen reach the screen's edges again (backgrounds).
void FitIntoSafeArea(ui::Canvas& canvas, std::initializer_list<std::string_view> fullScreen = {}) {
  // Call this once the canvas has its elements: anything added to the canvas afterwards becomes a
  // sibling of the panel and ignores the safe area. Handles taken earlier stay good, since the
  // objects only change their parent.
  engine::NodeTransform& root = canvas.Transform();
  // Copied before the panel is created, for two reasons: the panel must not be in the list, or it
  // would be made its own parent, and SetParent changes the root's children while the loop runs.
  const std::vector<engine::NodeTransform*> children = root.Children();
  ui::RectNode& panel = ui::CreateRect(canvas.Object(), "SafeArea", RectDesc::Stretch());
  auto& area = panel.Object().AddComponent<Mobile::SafeArea>();
  for (engine::NodeTransform* child : children) {
    // The elements move in their old order, which keeps what was created last, such as the menu's
    // gallery, on top of the others.
    child->SetParent(&panel.Transform(), false);
    // Compares the names of the canvas's direct children only. A name in fullScreen that matches
    // none of them has no effect and raises no error, so renaming an element means changing the
    // call as well.
    if (std::find(fullScreen.begin(), fullScreen.end(), child->Object().Name()) == fullScreen.end()) continue;
    auto& stretch = child->Object().AddComponent<Mobile::SafeAreaStretch>();
    stretch.settings._safeArea = area.HandleAs<Mobile::SafeArea>();
    stretch.settings._stretchArea = Mobile::SafeAreaStretch::Top | Mobile::SafeAreaStretch::Bottom |
                                    Mobile::SafeAreaStretch::Left | Mobile::SafeAreaStretch::Right;
  }
}

/// The frame-rate readout at the top left, above everything.
void BuildFrameRateReadout(engine::Runtime& rt) {
  // Without a ray caster, and with its image and text excluded as targets, the topmost canvas
  // takes no presses away from the screens below.
  ui::Canvas& canvas = ui::CreateCanvas(rt, "FrameRateCanvas", {.sortingOrder = kFrameRateCanvasOrder, .rayCaster = false});
  ui::Image& back = ui::CreateImage(canvas.Object(), "FrameRateBack", RectDesc::At({0.0f, 1.0f}, {24.0f, -24.0f}, {400.0f, 64.0f}),
                                    Color(kInk.r, kInk.g, kInk.b, 0.7f));
  back.settings.rayCastTarget = false;
  ui::Text& text = ui::CreateText(back.Object(), "FrameRate", RectDesc::Stretch(8.0f), "", 40.0f, Color::White());
  text.settings.rayCastTarget = false;
  text.settings.verticalAlign = ui::VerticalAlign::Middle;
  auto& counter = canvas.Object().AddComponent<Mobile::FPSCounter>();
  counter.settings._text = text.HandleAs<ui::Text>();
  FitIntoSafeArea(canvas);
}

// The cover is not fitted into the safe area, so it reaches the screen's edges and hides
// everything beneath its canvas. It shares the paper colour of the menu's background.
void BuildFadeCover(engine::Runtime& rt) {
  ui::Canvas& canvas = ui::CreateCanvas(rt, "FadeCanvas", {.sortingOrder = kFadeCanvasOrder});
  ui::Image& cover = ui::CreateImage(canvas.Object(), "FadeCover", RectDesc::Stretch(), kPaper);
  auto& fade = cover.Object().AddComponent<Mobile::FadeUI>();
  fade.settings._image = cover.HandleAs<ui::Image>();
}

}  // namespace

// The managers come first because the screens are wired into them: the settings panel into boot
// and the quit dialog into quitManager. Both references are used after more components have been
// added to the same object, which relies on a component keeping its address.
void BuildManagerScene(engine::Runtime& rt, engine::Scene& scene, const MinivaBuildOptions& options) {
  ui::UiEventSystem::Install(rt);
  engine::SceneObject& manager = rt.CreateObjectIn(scene, "GameManager");
  // Either class is handled as a GameManager from here on, so the settings panel is wired in the
  // same way for both.
  Mobile::GameManager& boot = options.publisherBoot ? static_cast<Mobile::GameManager&>(manager.AddComponent<PLOXGameManager>())
                                                    : manager.AddComponent<Mobile::GameManager>();
  manager.AddComponent<Mobile::LevelLoader>();
  auto& quitManager = manager.AddComponent<Mobile::QuitManager>();
  manager.AddComponent<Mobile::HapticsManager>();

  // One mixer serves as the source's output, the AudioManager's mixer and the format of the click.
  // Choosing it separately for each could have the AudioManager control a mixer that the source
  // does not play through.
  const std::shared_ptr<engine::AudioMixer> mixer = MixerFor(rt, options);
  auto& source = manager.AddComponent<engine::AudioSource>();
  source.SetOutput(mixer);
  auto& audio = manager.AddComponent<Mobile::AudioManager>();
  audio.settings._mixer = mixer;
  audio.settings._effectsSource = source.HandleAs<engine::AudioSource>();
  auto& effects = manager.AddComponent<Mobile::AudioEffects>();
  effects.settings._button = ButtonClip(rt, *mixer);

  BuildSettingsScreen(rt, boot);
  BuildQuitDialog(rt, quitManager);
  BuildFadeCover(rt);
  if (options.showFrameRate) BuildFrameRateReadout(rt);
}

namespace {

// The gallery of finished pieces: a button under Play and the panel it opens over the menu,
// newest picture first; the panel's close button hides it again.
void BuildGallery(engine::SceneObject& canvas) {
  // Created before the gallery's root, so the opened panel, a later sibling, lies over this
  // button.
  ui::Button& open =
      MakeButton(canvas, "GalleryButton", RectDesc::At({0.5f, 0.5f}, {0.0f, -360.0f}, {560.0f, 160.0f}), "Gallery", kSand, {});
  ui::RectNode& root = ui::CreateRect(canvas, "Gallery", RectDesc::Stretch());
  // The component sits on the root and not on the panel: closing switches the panel off, while the
  // root stays active and can open it again.
  auto& gallery = root.Object().AddComponent<PictureGallery>();
  const engine::Ref<PictureGallery> g = gallery.HandleAs<PictureGallery>();
  open.onClick.AddListener(g, &PictureGallery::Open);

  ui::Image& panel = ui::CreateImage(root.Object(), "GalleryPanel", RectDesc::Stretch(), kPaper);
  ui::Text& title = ui::CreateText(panel.Object(), "GalleryTitle", RectDesc::At({0.5f, 1.0f}, {0.0f, -150.0f}, {900.0f, 140.0f}),
                                   "Your pieces", 90.0f, kInk);
  title.settings.horizontalAlign = ui::HorizontalAlign::Center;
  title.settings.verticalAlign = ui::VerticalAlign::Middle;
  // The size is zero, so the anchors alone set the area: from 5% to 95% of the panel's width and
  // from 13% to 86% of its height. On a canvas 1080 units wide the list is 972 wide. The margins
  // leave room for the title above and the close button below.
  ui::ScrollList& list =
      ui::CreateScrollList(panel.Object(), "GalleryList", {{0.05f, 0.13f}, {0.95f, 0.86f}, Vec2(0.5f), Vec2(0.0f), Vec2(0.0f)},
                           ui::Axis::Vertical, 36.0f);
  ui::Text& empty = ui::CreateText(panel.Object(), "GalleryEmpty", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {860.0f, 300.0f}),
                                   "Finish a piece and its picture is kept here.", 56.0f, kInk);
  empty.settings.horizontalAlign = ui::HorizontalAlign::Center;
  empty.settings.verticalAlign = ui::VerticalAlign::Middle;
  MakeButton(panel.Object(), "GalleryCloseButton", RectDesc::At({0.5f, 0.0f}, {0.0f, 120.0f}, kButtonSize), "Close", kSky, {})
      .onClick.AddListener(g, &PictureGallery::Close);
  gallery.settings._panel = panel.Object().Handle();
  gallery.settings._list = list.HandleAs<ui::ScrollList>();
  gallery.settings._emptyLabel = empty.HandleAs<ui::Text>();
  // Hidden only after its contents are built and wired; the gallery keeps the panel's handle to
  // show it.
  panel.Object().SetActive(false);
}

}  // namespace

void BuildMenuScene(engine::Runtime& rt, engine::Scene& scene, const MinivaBuildOptions& options) {
  (void)options;
  ui::UiEventSystem::Install(rt);
  engine::SceneObject& menuObject = rt.CreateObjectIn(scene, "MainMenu");
  auto& menu = menuObject.AddComponent<MainMenu>();
  const engine::Ref<MainMenu> m = menu.HandleAs<MainMenu>();

  ui::Canvas& canvas = ui::CreateCanvas(rt, "MenuCanvas", {.sortingOrder = kSceneCanvasOrder});
  // Only a backdrop, so it takes no presses.
  ui::CreateImage(canvas.Object(), "MenuBackground", RectDesc::Stretch(), kPaper).settings.rayCastTarget = false;
  ui::Text& title = ui::CreateText(canvas.Object(), "Title", RectDesc::At({0.5f, 0.5f}, {0.0f, 420.0f}, {900.0f, 220.0f}),
                                   "Miniva", 150.0f, kInk);
  title.settings.horizontalAlign = ui::HorizontalAlign::Center;
  // With a saved piece, Continue resumes it and Play starts a new one in its place.
  const bool saved = PieceSave::Of(rt).Exists();
  // Decided once, while the menu is built: a piece saved or discarded later does not add or remove
  // the button on a menu that is already open.
  if (saved)
    MakeButton(canvas.Object(), "MenuContinueButton", RectDesc::At({0.5f, 0.5f}, {0.0f, 110.0f}, {560.0f, 200.0f}),
               "Continue", kMint, [m, &rt] {
                 // The test comes before the request, so a press while the menu is blocked leaves
                 // no resume request behind for a later start.
                 if (!m || m->Blocked()) return;
                 // Requested before Play, so that the request is already in place when the level
                 // starts.
                 PieceSave::Of(rt).RequestResume();
                 m->Play();
               });
  // Mint marks the main choice: Continue when a piece is saved, otherwise Play. Play keeps its
  // place in both cases; centred at -120 with a height of 200 it ends at -20, 30 units below
  // Continue, which begins at 10.
  MakeButton(canvas.Object(), "PlayButton", RectDesc::At({0.5f, 0.5f}, {0.0f, -120.0f}, {560.0f, 200.0f}), "Play",
             saved ? kSky : kMint, [m, &rt] {
               // This test must stay ahead of Discard: otherwise a press on a blocked menu would
               // throw away the saved piece without starting a new one.
               if (!m || m->Blocked()) return;
               PieceSave::Of(rt).Discard();
               m->Play();
             });
  MakeButton(canvas.Object(), "SettingsButton", RectDesc::At({1.0f, 1.0f}, {-190.0f, -130.0f}, {300.0f, 140.0f}),
             "Settings", kSky, [&rt] {
               // Looked up at the moment of the click because the panel belongs to the Manager
               // scene, and with true so that a hidden, inactive panel is found as well. Without a
               // panel the press does nothing.
               if (auto* settings = rt.FindByType<Mobile::SettingsUI>(true)) settings->Toggle();
             });

  // The coin counter: an icon and the total beside it, top left.
  // The icon at the left, the total beside it (20 units apart), growing to the right.
  ui::RectNode& coins = ui::CreateRect(canvas.Object(), "Coins", RectDesc::At({0.0f, 1.0f}, {60.0f, -130.0f}, {460.0f, 120.0f}));
  ui::Image& icon = ui::CreateImage(coins.Object(), "CoinIcon", RectDesc::At({0.0f, 0.5f}, {10.0f, 0.0f}, {100.0f, 100.0f}), kSand);
  // The icon's pivot is at its left edge, so it covers 10 to 110; the label, also placed by its
  // left edge, starts at 130.
  ui::Text& label = ui::CreateText(coins.Object(), "CoinsLabel", {Vec2(0.0f, 0.5f), Vec2(0.0f, 0.5f), Vec2(0.0f, 0.5f),
                                                                   Vec2(130.0f, 0.0f), Vec2(135.0f, 100.0f)},
                                   "0", 64.0f, kInk);
  label.settings.verticalAlign = ui::VerticalAlign::Middle;
  auto& money = coins.Object().AddComponent<Mobile::Money>();
  money.settings._coinsLabel = label.HandleAs<ui::Text>();
  money.settings._icon = icon.Rect().HandleAs<ui::RectNode>();
  // Last, so that its panel lies over everything else of the menu.
  BuildGallery(canvas.Object());
  // The background and the gallery's panel cover the whole screen, the rest keeps to its safe area.
  FitIntoSafeArea(canvas, {"MenuBackground", "Gallery"});
}

// Builds the stage machine, its groups and its controls, and returns handles to them for the
// content. The stage machine is created first because the save, the buttons and the groups refer
// to it.
LevelSceneParts BuildLevelScene(engine::Runtime& rt, engine::Scene& scene, const MinivaBuildOptions& options) {
  ui::UiEventSystem::Install(rt);
  LevelSceneParts parts;
  engine::SceneObject& machine = rt.CreateObjectIn(scene, "StageManager");
  auto& stages = machine.AddComponent<StageManager>();
  parts.stageManager = stages.HandleAs<StageManager>();
  // Runs before the groups and the level's content exist, so the tools cannot look anything up
  // yet. LevelStageTools just keeps the scene here and searches in FindTools. Without the option
  // no tools are set.
  if (options.makeStageTools) stages.settings._stageTools = options.makeStageTools(rt, scene);
  // The buttons' callbacks copy this handle; they outlive this function, so they must not refer to
  // the local parts.
  const engine::Ref<StageManager> sm = parts.stageManager;
  // The piece is saved at each change of stage; the content registers its parts below.
  PieceSave::Of(rt).ConnectLevel(stages, {});

  // The level content turns it (its Rotator) and puts the piece under it.
  parts.stand = rt.CreateObjectIn(scene, "Stand").Handle();

  // Makes an empty root object in the scene. Each becomes the parent or holder of what belongs to
  // one stage, and its handle goes both into parts, for the content, and into the StageManager's
  // settings below.
  auto group = [&](const char* name) { return rt.CreateObjectIn(scene, name).Handle(); };
  parts.building = group("Building");
  parts.water = group("Water");
  parts.plant = group("Plant");
  parts.items = group("Items");
  parts.wrapUp = group("WrapUp");
  parts.finalPreview = group("FinalPreview");
  parts.hideAtWrapUp = group("HideAtWrapUp");
  // Placed under the Plant group, so it is switched on and off together with that group.
  rt.CreateObject("Planting", &parts.plant->Transform()).AddComponent<PlantingManager>();

  // The stage UI: the bar of four slots at the top, then per-stage rows of controls.
  ui::Canvas& canvas = ui::CreateCanvas(rt, "StageCanvas", {.sortingOrder = kSceneCanvasOrder});
  ui::RectNode& barRect = ui::CreateRect(canvas.Object(), "StageBar", RectDesc::At({0.5f, 1.0f}, {0.0f, -140.0f}, {760.0f, 130.0f}));
  auto& row = barRect.Object().AddComponent<ui::HorizontalLayout>();
  // At their own size four slots of 160 with three gaps of 24 take 712 of the bar's 760 units.
  row.settings.spacing = 24.0f;
  row.settings.childAlignment = ui::ChildAlignment::MiddleCenter;
  auto& bar = barRect.Object().AddComponent<Mobile::StageBar>();

  // One slot is built here and handed to the bar as _slot; the row's four slots are not laid out
  // in this function.
  ui::Image& slotBg = ui::CreateImage(barRect.Object(), "StageBarSlot", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {160.0f, 110.0f}), kSlotIdle);
  slotBg.settings.rayCastTarget = false;
  slotBg.Object().AddComponent<ui::GroupOpacity>();
  auto& slot = slotBg.Object().AddComponent<Mobile::StageBarSlot>();
  slot.settings._bg = slotBg.HandleAs<ui::Image>();
  // Enlarged by 1.15 the 160 units become 184, 12 more on either side, which stays within the gap
  // of 24 to the next slot.
  slot.settings._selectedScale = engine::Vec3(1.15f, 1.15f, 1.0f);
  slot.settings._scaleTime = 0.35f;
  // Adds a mark in the middle of the slot's background. The four marks lie on top of each other,
  // one for each state, and take no presses.
  auto mark = [&](const char* name, const Color& color, Vec2 size) {
    ui::Image& m = ui::CreateImage(slotBg.Object(), name, RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, size), color);
    m.settings.rayCastTarget = false;
    return m.Object().Handle();
  };
  // Each state pairs its mark with the background colour that goes with it.
  slot.settings._normal = {mark("Normal", Color(1.0f, 1.0f, 1.0f, 0.6f), {30.0f, 30.0f}), kSlotIdle};
  slot.settings._selected = {mark("Selected", Color::White(), {50.0f, 50.0f}), kSlotCurrent};
  slot.settings._win = {mark("Won", Color::White(), {60.0f, 20.0f}), kSlotWon};
  slot.settings._fail = {mark("Failed", kInk, {50.0f, 50.0f}), kSlotFailed};
  // Switched off after its marks are in place, so the original does not appear in the row itself.
  slotBg.Object().SetActive(false);
  bar.settings._slot = slot.HandleAs<Mobile::StageBarSlot>();

  ui::Image& track = ui::CreateImage(canvas.Object(), "ProgressBar", RectDesc::At({0.5f, 1.0f}, {0.0f, -250.0f}, {700.0f, 36.0f}), kSlotIdle);
  track.settings.rayCastTarget = false;
  ui::Image& fill = ui::CreateImage(track.Object(), "ProgressFill", RectDesc::Stretch(4.0f), kMint);
  fill.settings.rayCastTarget = false;
  // As a filled image it shows progress by how much of it is drawn from one side; its rectangle
  // keeps the full width of the track.
  fill.settings.type = ui::ImageType::Filled;
  fill.settings.fillMethod = ui::FillMethod::Horizontal;
  auto& progress = track.Object().AddComponent<Mobile::ProgressBar>();
  progress.settings._image = fill.HandleAs<ui::Image>();
  bar.settings._progressBar = progress.HandleAs<Mobile::ProgressBar>();
  stages.settings._stageBar = bar.HandleAs<Mobile::StageBar>();

  // Makes one stage's row of controls, a rectangle over the whole canvas with Back at the lower
  // left and Next at the lower right, as asked for. Building has no Back, being the first stage,
  // and Items has no Next, since it gets its own button below.
  auto stageUi = [&](const char* name, bool back, bool next) {
    ui::RectNode& r = ui::CreateRect(canvas.Object(), name, RectDesc::Stretch());
    if (back)
      MakeButton(r.Object(), "BackButton", RectDesc::At({0.0f, 0.0f}, {90.0f, 170.0f}, {360.0f, 150.0f}), "Back", kSky,
                 [sm] {
                   if (sm) sm->PrevStage();
                 });
    if (next)
      MakeButton(r.Object(), "ContinueButton", RectDesc::At({1.0f, 0.0f}, {-90.0f, 170.0f}, {360.0f, 150.0f}), "Next",
                 kMint, [sm] {
                   if (sm) sm->NextStage();
                 });
    return r.Object().Handle();
  };
  // Kept in a local because it is needed twice: for the stage's settings and to find the Next
  // button. stageUi returns only the row, so the button is searched by the name it was given
  // there; with another name the tutorial's anchor would be left out without an error.
  const engine::Ref<engine::SceneObject> buildingUi = stageUi("BuildingUI", false, true);
  // A stage's entry lists what belongs to it: the group in the world and the row on the screen.
  stages.settings._building = {parts.building, buildingUi};
  // The tutorial's "press Next" points at Building's Next.
  if (engine::SceneObject* building = buildingUi.Get())
    for (engine::NodeTransform* child : building->Transform().Children())
      if (child != nullptr && child->Object().Name() == "ContinueButton")
        AddTutorialAnchor(child->Object(), Tutorials::AnchorNames::NextButton);
  stages.settings._water = {parts.water, stageUi("WaterUI", true, true)};
  stages.settings._plant = {parts.plant, stageUi("PlantUI", true, true)};
  // Until the reward chests exist, the Items row has a "Done" control that moves the machine
  // on exactly as they will. The wrap-up's cover is content (game::level_content).
  const engine::Ref<engine::SceneObject> itemsUi = stageUi("ItemsUI", true, false);
  MakeButton(*itemsUi.Get(), "ContinueButton", RectDesc::At({1.0f, 0.0f}, {-90.0f, 170.0f}, {360.0f, 150.0f}), "Done",
             kMint, [sm] {
               // The stage is tested because a second quick press can arrive after the first has
               // moved the machine on. The first press leaves Items; the second finds another
               // stage and does nothing, instead of skipping the wrap-up.
               if (sm && sm->CurrentStage() == StageManager::Stages::Items) sm->NextStage();
             });
  stages.settings._items = {parts.items, itemsUi};
  // No row of controls here or for the final preview: BuildWrapUpContent adds its own objects to
  // these two groups.
  stages.settings._wrapUp = {parts.wrapUp};
  stages.settings._finalPreview = {parts.finalPreview};
  stages.settings._hideAtWrapUp = {parts.hideAtWrapUp};

  // The last element of this canvas has been added by now; the tutorial below brings its own
  // canvas.
  FitIntoSafeArea(canvas);

  BuildFirstLevelTutorial(rt, scene);
  // Last, because the content relies on the stand, the groups and the stage manager in parts, and
  // on the stage settings it may add objects to.
  if (options.buildLevelContent) options.buildLevelContent(rt, scene, parts);
  return parts;
}

std::vector<engine::SceneDef> MinivaBuildList(MinivaBuildOptions options) {
  // The definitions share one constant copy of the options. Their functions may run long after
  // this one has returned, and the copy lives as long as one of them holds it.
  auto shared = std::make_shared<const MinivaBuildOptions>(std::move(options));
  std::vector<engine::SceneDef> list;
  list.push_back({"Manager", [shared](engine::Runtime& rt, engine::Scene& s) { BuildManagerScene(rt, s, *shared); }});
  list.push_back({"Menu", [shared](engine::Runtime& rt, engine::Scene& s) { BuildMenuScene(rt, s, *shared); }});
  // The parts are dropped here; buildLevelContent has already received them inside
  // BuildLevelScene.
  list.push_back({"Level", [shared](engine::Runtime& rt, engine::Scene& s) { (void)BuildLevelScene(rt, s, *shared); }});
  list.push_back({"Reward", [](engine::Runtime&, engine::Scene&) {}});
  list.push_back({"Bag", [](engine::Runtime&, engine::Scene&) {}});
  return list;
}

}  // namespace Tessarin::Miniva::Scenes
