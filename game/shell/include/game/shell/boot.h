#pragma once
// Boot and scene loading: the boot component of the manager scene, the level loader that
// swaps scenes behind the fade cover, the cover itself, the back-key handler with its quit
// dialog, and the menu's play control.

#include <cstdint>

#include "engine/core/runtime.h"
#include "engine/math/types.h"
#include "engine/ui/graphic.h"

namespace Tessarin::Mobile {

class SettingsUI;

/// The boot component of the manager scene (build index 0).
class GameManager : public engine::ComponentBase<GameManager> {
 public:
  struct Settings {
    /// The settings screen initialised before the first frame.
    engine::Ref<SettingsUI> _settingsUI;
  };

  GameManager() = default;
  GameManager(const GameManager& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._settingsUI); }

  /// Frame rate 45, screen kept awake, cover shown at once, then AnalyticsSetup().
  void OnCreate() override;
  /// Notifications, the sound setting, the settings screen, then the game-loaded event.
  void OnFirstFrame() override;
  /// Until inited: activates an already loaded scene above 0, else loads the menu.
  void OnFrame() override;

  /// Registers a RuntimeAnalytics provider and initialises the analytics manager.
  virtual void AnalyticsSetup();
  /// Starts loading scene 0 additively when it is not loaded (and not already coming).
  static void ValidateManager();
  bool Inited() const { return _inited; }

 protected:
  /// The base set-up, for subclasses that run it later than at creation.
  static void RunBaseAnalyticsSetup();

 private:
  void DelayedFadeOut();
  bool _inited = false;
};

/// Swaps the scenes above 0 behind the fade cover, one change at a time. Registers itself in
/// its runtime at creation; the static calls use the current runtime's loader.
class LevelLoader : public engine::ComponentBase<LevelLoader> {
 public:
  LevelLoader() = default;
  LevelLoader(const LevelLoader& other) : ComponentBase(other) {}

  void OnCreate() override;
  /// Changes to the scene with build index level (1 .. build list size - 1; another index is
  /// refused, ENGINE_CHECK); ignored while a change runs or when there is no loader.
  static void LoadLevel(int level);
  static bool IsLoading();

  enum class LevelNumber : std::int32_t { Menu = 1, D1 = 1, Game = 2, Reward = 3, Bag = 4 };

 private:
  engine::Routine GoToLevel(int level);
  bool _isLoading = false;
};

/// The full-screen cover; only its alpha is animated. The static calls find the current
/// runtime's cover by type on first use.
class FadeUI : public engine::ComponentBase<FadeUI> {
 public:
  struct Settings {
    /// The cover image.
    engine::Ref<engine::ui::Image> _image;
    /// Seconds of an animated fade.
    float _time = 1.0f;
  };

  FadeUI() = default;
  FadeUI(const FadeUI& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._image); }

  /// Covers the screen: at once with fast, else over _time ("_FadeIn").
  static void FadeIn(bool fast = false);
  /// Uncovers the screen: at once with fast, else over _time ("_FadeOut"); the image ends disabled.
  static void FadeOut(bool fast = false);
  /// True while an animated fade runs; false without a FadeUI.
  static bool IsFading();
  /// A routine that ends in the first frame in which no animated fade runs (at once if none).
  static engine::Routine WaitForFade();

 private:
  static FadeUI* Instance();
  void Validate();
  void Apply(float alpha, bool enabled);
  engine::Routine FadeInRoutine();
  engine::Routine FadeOutRoutine();
  engine::Color _color{0.0f, 0.0f, 0.0f, 1.0f};
  bool _isFading = false;
};

/// The quit dialog on its own scene object.
class QuitUI : public engine::ComponentBase<QuitUI> {
 public:
  QuitUI() = default;
  QuitUI(const QuitUI&) = default;
  /// Shows the dialog, with the button sound.
  void Open();
  /// Hides the dialog, with the button sound.
  void Close();
  /// Ends the application.
  void Quit();
};

/// The back key: opens or closes the quit dialog; during a fade only closes it.
class QuitManager : public engine::ComponentBase<QuitManager> {
 public:
  struct Settings {
    engine::Ref<QuitUI> _quitUI;
  };
  QuitManager() = default;
  QuitManager(const QuitManager&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._quitUI); }
  void OnFrame() override;
};

}  // namespace Tessarin::Mobile

namespace Tessarin::Miniva {

/// The menu scene's component: brings the manager scene in and starts the level.
class MainMenu : public engine::ComponentBase<MainMenu> {
 public:
  MainMenu() = default;
  MainMenu(const MainMenu& other) : ComponentBase(other) {}
  void OnFirstFrame() override;
  /// The play button: once only, a Success haptic and a change to the level scene.
  void Play();
  bool Blocked() const { return _blocked; }

 private:
  bool _blocked = false;
};

/// Carried by scenes for the shape of the game; the piece in progress is saved by the game's
/// PieceSave (game/save), not by this.
class SaveSystem : public engine::ComponentBase<SaveSystem> {
 public:
  SaveSystem() = default;
  SaveSystem(const SaveSystem&) = default;
};

}  // namespace Tessarin::Miniva
