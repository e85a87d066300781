/*
 * Runs the settings panel and its toggles. A ColorToggle holds an on or off state, shows it by
 * fading an image and invokes its action on a click; ColorToggle_Text keeps the word in a label in
 * step with it. SettingsUI fills the toggles from the stored preferences in Init. Its Toggle
 * methods write the preference first, because UpdateUI and the systems they notify read the store
 * and not the argument.
 */
#include "game/shell/settings_ui.h"

#include <algorithm>

#include "game/shell/analytics.h"
#include "game/shell/feedback.h"
#include "game/shell/notifications.h"
#include "game/shell/preferences.h"

namespace Tessarin::Mobile {

namespace {

constexpr float kCrossFadeSeconds = 0.2f;

// Goes on after the inserted text, so a replacement that contains the searched text is not
// replaced again. The searched text must not be empty: it would match everywhere and the loop
// would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

void SetLabelLevel(const engine::Ref<engine::ui::Text>& label, bool on) {
  if (engine::ui::Text* text = label.Get()) {
    // Off is half grey and not half transparent, since the alpha stays at 1. The label's own
    // colour is overwritten in both cases.
    const float a = on ? 1.0f : 0.5f;
    text->settings.color = engine::Color(a, a, a, 1.0f);
  }
}

// Gives an empty reference when the toggle or its label is missing, which SetLabelLevel accepts.
engine::Ref<engine::ui::Text> FirstLabel(const engine::Ref<ColorToggle>& toggle) {
  const ColorToggle* t = toggle.Get();
  if (t == nullptr) return {};
  engine::ui::Text* text = t->Object().GetComponentInChildren<engine::ui::Text>(true);
  return text != nullptr ? text->HandleAs<engine::ui::Text>() : engine::Ref<engine::ui::Text>();
}

}  // namespace

// ColorToggle ------------------------------------------------------------------------

void ColorToggle::OnCreate() {
  _isOn = settings._isOn;
  _image = settings._source;
  if (!_image)
    if (auto* image = GetComponent<engine::ui::Image>()) _image = image->HandleAs<engine::ui::Image>();
}

void ColorToggle::OnFirstFrame() { Set(_isOn); }

void ColorToggle::OnPointer(engine::ui::PointerEventKind kind, const engine::ui::PointerEventData& data) {
  if (kind != engine::ui::PointerEventKind::Click) return;
  Click(data);
  if (auto* sound = GetComponent<AudioEffect>()) sound->PlayAudioEffect();
}

void ColorToggle::Click(const engine::ui::PointerEventData& eventData) {
  (void)eventData;
  // The state changes before the action runs, so a listener that asks the toggle sees the new
  // value.
  Set(!_isOn);
  _action.Invoke(_isOn);
}

// Sets state and picture without invoking _action; only Click does that, so a state set this way
// raises no toggle event.
void ColorToggle::Set(bool isOn) {
  _isOn = isOn;
  engine::ui::Image* image = _image.Get();
  if (image == nullptr) return;
  const float target = isOn ? settings._on : settings._off;
  // Stops a running fade before either path below, or it would go on writing its own alpha over
  // the new one.
  StopRoutine("_CrossFade");
  // A toggle on a closed panel shows its state when the panel opens; no fade to wait for.
  if (!Object().ActiveInTree() || !Created()) {
    image->SetAlpha(target);
    return;
  }
  // Fades from the alpha shown now, so a quick second click turns back from the middle without a
  // jump.
  StartRoutine("_CrossFade", CrossFade(image->Alpha(), target, kCrossFadeSeconds));
}

// The fraction is capped at 1 so that an overshooting last frame lands on the target: two frames
// of 0.15 s make 0.30 / 0.2 = 1.5, used as 1. The image is looked up again after each wait, as it
// may be gone by then.
engine::Routine ColorToggle::CrossFade(float from, float to, float seconds) {
  float t = 0.0f;
  while (t < seconds) {
    co_await engine::NextFrame();
    t += Time().UnscaledDeltaTime();
    if (engine::ui::Image* image = _image.Get()) image->SetAlpha(from + (to - from) * std::min(1.0f, t / seconds));
  }
}

// ColorToggle_Text -------------------------------------------------------------------

void ColorToggle_Text::OnCreate() {
  if (auto* toggle = GetComponent<ColorToggle>()) _colorToggle = toggle->HandleAs<ColorToggle>();
  _label = settings._source;
  if (!_label)
    if (auto* text = Object().GetComponentInChildren<engine::ui::Text>(true))
      _label = text->HandleAs<engine::ui::Text>();
}

// Both words become a marker first, then the marker becomes the wanted word: "Sound OFF" turns
// into "Sound ***" and then "Sound ON". Replacing directly could not tell old words from new.
// Matching goes by letters and not by words, so a label should hold no other capital ON or OFF.
// Running it on its own result changes nothing, which lets OnFrame call it every frame.
std::string ColorToggle_Text::Rewrite(std::string text, bool isOn) {
  ReplaceAll(text, "ON", "***");
  ReplaceAll(text, "OFF", "***");
  ReplaceAll(text, "***", isOn ? "ON" : "OFF");
  return text;
}

void ColorToggle_Text::OnFrame() {
  engine::ui::Text* label = _label.Get();
  const ColorToggle* toggle = _colorToggle.Get();
  if (label == nullptr || toggle == nullptr) return;
  label->settings.text = Rewrite(label->settings.text, toggle->IsOn());
}

// SettingsUI -------------------------------------------------------------------------

void SettingsUI::Init() {
  // The labels must be found before UpdateUI, which colours them through these references.
  _hapticsText = FirstLabel(settings._haptics);
  _soundText = FirstLabel(settings._sound);
  _notificationsText = FirstLabel(settings._notifications);
  _tutorialText = FirstLabel(settings._tutorial);
  if (auto* t = settings._haptics.Get()) t->SetIsOn(PlayerPrefsHandler::Haptics());
  if (auto* t = settings._sound.Get()) t->SetIsOn(PlayerPrefsHandler::Sound());
  if (auto* t = settings._notifications.Get()) t->SetIsOn(PlayerPrefsHandler::Notifications());
  // The tutorial toggle shows the opposite of the stored flag: on means the tutorial has not been
  // seen.
  if (auto* t = settings._tutorial.Get()) t->SetIsOn(!PlayerPrefsHandler::TutorialSeen());
  UpdateUI();
  Close();
}

void SettingsUI::UpdateUI() {
  SetLabelLevel(_hapticsText, PlayerPrefsHandler::Haptics());
  SetLabelLevel(_soundText, PlayerPrefsHandler::Sound());
  SetLabelLevel(_notificationsText, PlayerPrefsHandler::Notifications());
  SetLabelLevel(_tutorialText, !PlayerPrefsHandler::TutorialSeen());
}

void SettingsUI::ToggleHaptics(bool isOn) {
  PlayerPrefsHandler::SetHaptics(isOn);
  UpdateUI();
  AnalyticsManager::ChangedHaptics();
  HapticsManager::SoftImpact();
}

void SettingsUI::ToggleSound(bool isOn) {
  PlayerPrefsHandler::SetSound(isOn);
  AudioManager::RefreshSettings();
  UpdateUI();
  AnalyticsManager::ChangedSound();
}

void SettingsUI::ToggleNotification(bool isOn) {
  // Has to come before RefreshSettings, which reads this preference: the other way round,
  // switching off would cancel the reminders and schedule them again.
  PlayerPrefsHandler::SetNotifications(isOn);
  NotificationsManager::RefreshSettings();
  UpdateUI();
  AnalyticsManager::ChangedNotification();
}

void SettingsUI::ToggleTutorial(bool isOn) {
  // Stores the inverse, to match how Init fills this toggle.
  PlayerPrefsHandler::SetTutorialSeen(!isOn);
  UpdateUI();
}

// There is no separate open flag, so a panel under an inactive parent counts as closed and Toggle
// will call Open.
bool SettingsUI::IsOpen() const { return Object().ActiveInTree(); }

void SettingsUI::Toggle() {
  if (IsOpen())
    Close();
  else
    Open();
}

void SettingsUI::Open() {
  // The toggle shows the inverse of the flag, so equal values mean it is out of date, as when the
  // tutorial was seen after Init. It is put right before the panel becomes active.
  if (auto* t = settings._tutorial.Get(); t != nullptr && t->IsOn() == PlayerPrefsHandler::TutorialSeen())
    t->SetIsOn(!PlayerPrefsHandler::TutorialSeen());
  UpdateUI();
  Object().SetActive(true);
}

void SettingsUI::Close() { Object().SetActive(false); }

}  // namespace Tessarin::Mobile
