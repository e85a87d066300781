/*
 * Brings the game up from manager scene 0 and moves between the scenes above it behind a
 * full-screen fade. GameManager covers the screen, starts analytics, then activates a scene that
 * is already open or loads scene 1, and uncovers the screen. LevelLoader repeats this for level
 * changes: fade in, unload, load, fade out. Both rely on FadeUI, whose _isFading flag is what
 * waiting routines and QuitManager poll. A scene opened on its own calls ValidateManager to have
 * the manager scene loaded beside it.
 */
#include "game/shell/boot.h"

#include <algorithm>

#include "engine/core/check.h"
#include "engine/platform/input.h"
#include "game/shell/analytics.h"
#include "game/shell/feedback.h"
#include "game/shell/notifications.h"
#include "game/shell/registered.h"
#include "game/shell/settings_ui.h"
#include "internal.h"

namespace Tessarin::Mobile {

namespace {

constexpr float kDelayedFadeOutSeconds = 0.1f;

// A load of scene 0 asked for by ValidateManager and not finished yet: a second scene that
// opens in the meantime must not queue another copy of the manager scene. One per runtime.
struct PendingManagerLoad {
  // Invalid until the first request. ValidateManager tests Valid() before it asks IsDone().
  engine::AsyncOperation op;
};

}  // namespace

// GameManager ------------------------------------------------------------------------

void GameManager::OnCreate() {
  auto& app = GetRuntime().App();
  app.targetFrameRate = 45;
  app.sleepTimeout = engine::Application::kNeverSleep;
  // The fast form covers the screen at once, so the scene loading started in OnFrame happens out
  // of sight.
  FadeUI::FadeIn(true);
  AnalyticsSetup();
}

void GameManager::OnFirstFrame() {
  NotificationsManager::Init();
  AudioManager::RefreshSettings();
  if (SettingsUI* settingsUi = settings._settingsUI.Get()) settingsUi->Init();
  // Analytics start-up may still be running at this point; the event is then buffered and sent
  // once it ends.
  AnalyticsManager::GameLoaded();
}

// Does its work once. The first scene above 0 that is already loaded is made active, which covers
// a start from a level scene; otherwise scene 1 is loaded.
void GameManager::OnFrame() {
  if (_inited) return;
  engine::SceneManager& scenes = GetRuntime().Scenes();
  const int count = scenes.BuildListSize();
  for (int i = 1; i < count; ++i) {
    engine::Scene* scene = scenes.LoadedScene(i);
    if (scene == nullptr) continue;
    scenes.SetActiveScene(scene);
    ScheduleCall("_DelayedFadeOut", kDelayedFadeOutSeconds, [this] { DelayedFadeOut(); });
    _inited = true;
    return;
  }
  engine::AsyncOperation op = scenes.LoadAsync(1);
  // The load may finish after this manager is destroyed, so the callback holds a handle and checks
  // it instead of capturing this.
  const engine::Ref<GameManager> self = HandleAs<GameManager>();
  op.OnCompleted([self] {
    GameManager* gm = self.Get();
    if (gm == nullptr) return;
    engine::SceneManager& sm = gm->GetRuntime().Scenes();
    sm.SetActiveScene(sm.LoadedScene(1));
    gm->ScheduleCall("_DelayedFadeOut", kDelayedFadeOutSeconds, [gm] { gm->DelayedFadeOut(); });
  });
  // Set when the load is requested, not when it completes; otherwise every frame in between would
  // start another load of scene 1.
  _inited = true;
}

void GameManager::DelayedFadeOut() { FadeUI::FadeOut(false); }

void GameManager::AnalyticsSetup() { RunBaseAnalyticsSetup(); }

void GameManager::RunBaseAnalyticsSetup() {
  AnalyticsManager::RegisterProvider(std::make_shared<RuntimeAnalytics>());
  AnalyticsManager::Init();
}

// Does nothing without a runtime, with scene 0 loaded, or while an earlier request is running.
// Once that request is done and scene 0 is not loaded, a new one may start.
void GameManager::ValidateManager() {
  engine::Runtime* rt = engine::Runtime::Current();
  if (rt == nullptr) return;
  engine::SceneManager& scenes = rt->Scenes();
  if (scenes.IsLoaded(0)) return;
  // A reference into the runtime's services, so the assignment below is what later calls will see.
  engine::AsyncOperation& pending = rt->Services().GetOrAdd<PendingManagerLoad>().op;
  if (pending.Valid() && !pending.IsDone()) return;
  pending = scenes.LoadAsync(0);
}

// LevelLoader ------------------------------------------------------------------------

void LevelLoader::OnCreate() { Registered<LevelLoader>::Register(*this); }

bool LevelLoader::IsLoading() {
  const LevelLoader* loader = Registered<LevelLoader>::Get();
  return loader != nullptr && loader->_isLoading;
}

// A request made during a running load is dropped, not queued.
void LevelLoader::LoadLevel(int level) {
  LevelLoader* loader = Registered<LevelLoader>::Get();
  if (loader == nullptr || loader->_isLoading) return;
  const int count = loader->GetRuntime().Scenes().BuildListSize();
  // Scene 0 is refused because it is the manager scene. With 3 scenes in the build list, levels 1
  // and 2 pass, while 0 and 3 fail the check.
  if (!ENGINE_CHECK(level >= 1 && level < count, "LevelLoader::LoadLevel(): scene ", level,
                    " is not a scene above the manager scene in the build list (1..", count - 1, ")"))
    return;
  // Raised before the routine starts, so a second LoadLevel in the same frame is already turned
  // away.
  loader->_isLoading = true;
  loader->StartRoutine("_GoToLevel", loader->GoToLevel(level));
}

engine::Routine LevelLoader::GoToLevel(int level) {
  FadeUI::FadeIn(false);
  // Unloading must wait until the screen is covered, or the player would see the level disappear.
  co_await FadeUI::WaitForFade();

  engine::SceneManager& scenes = GetRuntime().Scenes();
  const int count = scenes.BuildListSize();
  // Starts at 1 so the manager scene stays loaded. The scenes are unloaded one after another, each
  // awaited before the next.
  for (int i = 1; i < count; ++i) {
    if (!scenes.IsLoaded(i)) continue;
    engine::AsyncOperation unload = scenes.UnloadAsync(i);
    co_await engine::WaitFor(unload);
  }

  // Placed between unload and load, when the old level is gone and the new one has not been
  // requested yet.
  GetRuntime().App().CollectGarbage();
  engine::AsyncOperation load = scenes.LoadAsync(level);
  co_await engine::WaitFor(load);

  scenes.SetActiveScene(scenes.LoadedScene(level));
  FadeUI::FadeOut(false);
  co_await FadeUI::WaitForFade();
  // Cleared only after the fade-out, so IsLoading() also covers the time in which the new level is
  // being revealed.
  _isLoading = false;
}

// FadeUI -----------------------------------------------------------------------------

FadeUI* FadeUI::Instance() {
  if (FadeUI* f = Registered<FadeUI>::Get()) return f;
  engine::Runtime* rt = engine::Runtime::Current();
  if (rt == nullptr) return nullptr;
  FadeUI* found = rt->FindByType<FadeUI>();
  if (found == nullptr) return nullptr;
  Registered<FadeUI>::Register(*found);
  // Takes the image's colour before the first Apply writes _color back; without it a fade would
  // overwrite the designed tint.
  found->Validate();
  return found;
}

void FadeUI::Validate() {
  if (const engine::ui::Image* image = settings._image.Get()) _color = image->settings.color;
}

// Changes the alpha alone and keeps the tint. The value is remembered even when there is no image
// to draw it on.
void FadeUI::Apply(float alpha, bool enabled) {
  _color.a = alpha;
  engine::ui::Image* image = settings._image.Get();
  if (image == nullptr) return;
  image->settings.color = _color;
  image->SetEnabled(enabled);
}

void FadeUI::FadeIn(bool fast) {
  FadeUI* f = Instance();
  if (f == nullptr) return;
  if (fast) {
    f->Apply(1.0f, true);
    f->_isFading = false;
    return;
  }
  // Raised before the routine is started, so a WaitForFade() right after this call already finds a
  // fade to wait for.
  f->_isFading = true;
  f->Apply(0.0f, true);
  f->StartRoutine("_FadeIn", f->FadeInRoutine());
}

void FadeUI::FadeOut(bool fast) {
  FadeUI* f = Instance();
  if (f == nullptr) return;
  if (fast) {
    f->Apply(0.0f, false);
    f->_isFading = false;
    return;
  }
  f->_isFading = true;
  f->Apply(1.0f, true);
  f->StartRoutine("_FadeOut", f->FadeOutRoutine());
}

engine::Routine FadeUI::FadeInRoutine() {
  float t = 0.0f;
  // The time is advanced before drawing: with _time 0.5 and frames of 0.1 s the first alpha is
  // 0.2. The clamp stops a long last frame from going past 1. A zero _time never enters the loop,
  // so it is never divided by.
  while (t < settings._time) {
    t += Time().DeltaTime();
    Apply(std::clamp(t / settings._time, 0.0f, 1.0f), true);
    co_await engine::NextFrame();
  }
  _isFading = false;
}

engine::Routine FadeUI::FadeOutRoutine() {
  float t = 0.0f;
  while (t < settings._time) {
    t += Time().DeltaTime();
    Apply(1.0f - std::clamp(t / settings._time, 0.0f, 1.0f), true);
    co_await engine::NextFrame();
  }
  // The image is switched off at the end, not merely left transparent.
  if (engine::ui::Image* image = settings._image.Get()) image->SetEnabled(false);
  _isFading = false;
}

// Falls back to a search when no FadeUI has registered yet, but does not register what it finds.
// Without one the answer is false, so WaitForFade() ends at once.
bool FadeUI::IsFading() {
  const FadeUI* f = Registered<FadeUI>::Get();
  if (f == nullptr) {
    engine::Runtime* rt = engine::Runtime::Current();
    f = rt != nullptr ? rt->FindByType<FadeUI>() : nullptr;
  }
  return f != nullptr && f->_isFading;
}

engine::Routine FadeUI::WaitForFade() {
  while (IsFading()) co_await engine::NextFrame();
}

// Quit -------------------------------------------------------------------------------

void QuitUI::Open() {
  Object().SetActive(true);
  AudioEffects::PlayButtonEffect();
}

void QuitUI::Close() {
  Object().SetActive(false);
  AudioEffects::PlayButtonEffect();
}

void QuitUI::Quit() { GetRuntime().App().Quit(); }

void QuitManager::OnFrame() {
  QuitUI* dialog = settings._quitUI.Get();
  if (dialog == nullptr) return;
  const bool open = dialog->Object().ActiveInTree();
  // During a fade an open dialog is closed and the back button is ignored, so the dialog cannot be
  // opened over a scene change.
  if (FadeUI::IsFading()) {
    if (open) dialog->Close();
    return;
  }
  const engine::Input* input = engine::Input::Find(GetRuntime());
  if (input == nullptr || !input->BackPressed()) return;
  if (open)
    dialog->Close();
  else
    dialog->Open();
}

}  // namespace Tessarin::Mobile

namespace Tessarin::Miniva {

// A menu scene opened directly has no manager beside it; this requests one, and does nothing when
// scene 0 is already loaded.
void MainMenu::OnFirstFrame() { Mobile::GameManager::ValidateManager(); }

void MainMenu::Play() {
  if (_blocked) return;
  _blocked = true;
  Mobile::HapticsManager::Success();
  Mobile::LevelLoader::LoadLevel(2);
}

}  // namespace Tessarin::Miniva
