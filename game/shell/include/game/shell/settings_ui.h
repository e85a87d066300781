#pragma once
// The settings screen: colour toggles (haptics, sound, notifications, and the tutorial: on
// while it will show, so switching it on again replays it in the next level) whose image
// alpha shows their state, labels whose ON/OFF word follows the toggle, and the panel.

#include <string>

#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"

namespace Tessarin::Mobile {

/// The pointer's click on the toggle's object flips it (and plays the object's AudioEffect).
class ColorToggle : public engine::ComponentBase<ColorToggle, engine::ui::PointerTarget> {
 public:
  struct Settings {
    /// The image whose alpha shows the state; empty: the image on this object.
    engine::Ref<engine::ui::Image> _source;
    float _on = 1.0f;
    float _off = 0.5f;
    /// The state at creation.
    bool _isOn = false;
  };

  ColorToggle() = default;
  ColorToggle(const ColorToggle& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// Callbacks with the new state after a click, bound by the scene. Not copied: its listeners
  /// hold whatever the scene captured, which no reference visitor can point at a copy.
  engine::Event<bool> _action;

  /// Takes the state from settings._isOn and the image on this object when none is set.
  void OnCreate() override;
  void OnFirstFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._source); }
  bool HandlesPointer(engine::ui::PointerEventKind kind) const override {
    return kind == engine::ui::PointerEventKind::Click;
  }
  /// A click: Click(data), then the AudioEffect on this object, if any.
  void OnPointer(engine::ui::PointerEventKind kind, const engine::ui::PointerEventData& data) override;

  bool IsOn() const { return _isOn; }
  void SetIsOn(bool value) { Set(value); }
  /// The pointer-click handler: flips the state and invokes _action with it.
  void Click(const engine::ui::PointerEventData& eventData);

 private:
  void Set(bool isOn);
  engine::Routine CrossFade(float from, float to, float seconds);
  engine::Ref<engine::ui::Image> _image;
  bool _isOn = false;
};

/// Rewrites the ON/OFF word of a label to the toggle's state, every frame.
class ColorToggle_Text : public engine::ComponentBase<ColorToggle_Text> {
 public:
  struct Settings {
    /// The label; empty: the first text on this object or below it.
    engine::Ref<engine::ui::Text> _source;
  };
  ColorToggle_Text() = default;
  ColorToggle_Text(const ColorToggle_Text& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void OnCreate() override;
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._source); }
  /// The label text for a state: ON and OFF replaced by the state's word.
  static std::string Rewrite(std::string text, bool isOn);

 private:
  engine::Ref<engine::ui::Text> _label;
  engine::Ref<ColorToggle> _colorToggle;
};

class SettingsUI : public engine::ComponentBase<SettingsUI> {
 public:
  struct Settings {
    engine::Ref<ColorToggle> _haptics;
    engine::Ref<ColorToggle> _sound;
    engine::Ref<ColorToggle> _notifications;
    /// May be unset (a screen without it).
    engine::Ref<ColorToggle> _tutorial;
  };
  SettingsUI() = default;
  SettingsUI(const SettingsUI& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._haptics, settings._sound, settings._notifications, settings._tutorial);
  }

  /// Labels from the toggles, states from the settings (no events), then closes the panel.
  /// Open reads the tutorial's state again: finishing the tutorial switches it off.
  void Init();
  void ToggleHaptics(bool isOn);
  void ToggleSound(bool isOn);
  void ToggleNotification(bool isOn);
  /// On: the tutorial has not been seen (it shows in the next level); off: seen.
  void ToggleTutorial(bool isOn);
  void Toggle();
  void Open();
  void Close();
  /// The panel's object is active in the hierarchy.
  bool IsOpen() const;

 private:
  void UpdateUI();
  engine::Ref<engine::ui::Text> _hapticsText;
  engine::Ref<engine::ui::Text> _soundText;
  engine::Ref<engine::ui::Text> _notificationsText;
  engine::Ref<engine::ui::Text> _tutorialText;
};

}  // namespace Tessarin::Mobile
