/*
 * Runs the stage bar with its progress strip, and keeps the coin balance with its label. The bar
 * copies one template slot per stage; callers address slots by index, and a slot call only sets a
 * mode and shows that mode's object. The slot's OnFrame then moves one timer up or down and
 * derives both scale and background colour from it. Setup has to run before the slot calls, which
 * do nothing on an empty bar. Coins are separate: the static AddCoins stores the balance, then
 * refreshes the registered label if there is one.
 */
#include "game/level/stage_bar.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/check.h"
#include "game/shell/errors.h"
#include "game/shell/preferences.h"
#include "game/shell/registered.h"

namespace Tessarin::Mobile {

namespace {

void SetObjectActive(const engine::Ref<engine::SceneObject>& object, bool active) {
  if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

engine::Color Blend(const engine::Color& a, const engine::Color& b, float k) {
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

}  // namespace

// StageBarSlot -----------------------------------------------------------------------

void StageBarSlot::VisitReferences(engine::ReferenceVisitor& v) {
  Settings& s = settings;
  v(s._normal.Object, s._selected.Object, s._win.Object, s._fail.Object, s._bg);
}

// Puts a fresh copy into the unselected look at once, without waiting for OnFrame, and keeps the
// opacity group that ShouldShow needs.
void StageBarSlot::Prepare() {
  Settings& s = settings;
  if (auto* group = GetComponent<engine::ui::GroupOpacity>()) _canvasGroup = group->HandleAs<engine::ui::GroupOpacity>();
  for (ModeInfo* info : {&s._selected, &s._normal, &s._win, &s._fail}) SetObjectActive(info->Object, false);
  SetObjectActive(s._normal.Object, true);
  if (engine::ui::Image* bg = s._bg.Get()) bg->settings.color = s._normal.Color;
  Transform().SetLocalScale(engine::Vec3(1.0f));
  _mode = Mode::None;
}

// The infos are compared by address, so on must point to one of this slot's own four.
void StageBarSlot::ShowOnly(const ModeInfo* on) {
  const Settings& s = settings;
  for (const ModeInfo* info : {&s._normal, &s._selected, &s._win, &s._fail})
    if (info != on) SetObjectActive(info->Object, false);
  SetObjectActive(on->Object, true);
}

void StageBarSlot::None() {
  _mode = Mode::None;
  ShowOnly(&settings._normal);
  // OnFrame skips this mode once the timer is below 0, so a timer at rest is lifted to 0.01: at
  // least one more frame runs and paints the new mode's colour. Win and Fail do the same.
  if (_timer <= 0.0f) _timer = 0.01f;
}

void StageBarSlot::Select() {
  _mode = Mode::Selected;
  ShowOnly(&settings._selected);
  if (_timer >= 1.0f) _timer = 0.99f;
}

void StageBarSlot::Win() {
  _mode = Mode::Won;
  ShowOnly(&settings._win);
  if (_timer <= 0.0f) _timer = 0.01f;
}

void StageBarSlot::Fail() {
  _mode = Mode::Failed;
  ShowOnly(&settings._fail);
  if (_timer <= 0.0f) _timer = 0.01f;
}

void StageBarSlot::ShouldShow(bool isOn) {
  if (engine::ui::GroupOpacity* group = _canvasGroup.Get()) group->SetAlpha(isOn ? 1.0f : 0.0f);
}

// The timer rises while Selected and falls in the other modes, so a change halfway turns round
// from the present size instead of jumping. With _scaleTime 0.5 and a timer of 0.25, k is 0.5, and
// a _selectedScale of 1.2 gives scale 1.1.
void StageBarSlot::OnFrame() {
  const Settings& s = settings;
  const float dt = Time().DeltaTime();
  const engine::Color* from = nullptr;
  switch (_mode) {
    case Mode::None:
      if (_timer < 0.0f) return;
      _timer -= dt;
      from = &s._normal.Color;
      break;
    case Mode::Selected:
      if (_timer > s._scaleTime) return;
      _timer += dt;
      from = &s._normal.Color;
      break;
    case Mode::Won:
      if (_timer < 0.0f) return;
      _timer -= dt;
      // At k = 1 the slot still has the selected colour; it reaches the win colour as it shrinks.
      from = &s._win.Color;
      break;
    case Mode::Failed:
      if (_timer < 0.0f) return;
      _timer -= dt;
      from = &s._fail.Color;
      break;
    default:
      throw ArgumentOutOfRangeError("_mode", "StageBarSlot: mode " + std::to_string(static_cast<int>(_mode)));
  }
  // The timer's last step passes _scaleTime or 0 by part of a frame; the clamp lands the slot
  // exactly on its end scale and colour.
  const float k = std::clamp(_timer / s._scaleTime, 0.0f, 1.0f);
  Transform().SetLocalScale(engine::Vec3(1.0f) + (s._selectedScale - engine::Vec3(1.0f)) * k);
  if (engine::ui::Image* bg = s._bg.Get()) bg->settings.color = Blend(*from, s._selected.Color, k);
}

// ProgressBar ------------------------------------------------------------------------

void ProgressBar::UpdateVal(float val) {
  engine::ui::Image* image = settings._image.Get();
  // A negative value means no strip: the object goes off and the fill is emptied. 0 is a visible,
  // empty strip.
  if (val < 0.0f) {
    Object().SetActive(false);
    if (image != nullptr) image->settings.fillAmount = 0.0f;
    return;
  }
  if (image != nullptr) image->settings.fillAmount = val;
  if (!Object().ActiveFlag()) Object().SetActive(true);
}

// StageBar ---------------------------------------------------------------------------

void StageBar::Setup(int number) {
  if (!ENGINE_CHECK(number >= 0, "StageBar::Setup(): ", number, " slots for '", Object().Name(), "'")) return;
  engine::Runtime& rt = GetRuntime();
  // Old slots go first, even when number is 0 or the template is missing, so a second call
  // replaces the slots rather than adding to them.
  for (const auto& slot : _slots)
    if (StageBarSlot* s = slot.Get()) rt.Destroy(s->Object());
  _slots.clear();
  StageBarSlot* templ = settings._slot.Get();
  if (templ == nullptr || number == 0) return;
  templ->Object().SetActive(false);
  for (int i = 0; i < number; ++i) {
    engine::SceneObject& copy = rt.Copy(templ->Object(), &Transform());
    copy.SetName(templ->Object().Name() + " " + std::to_string(i));
    StageBarSlot* slot = copy.GetComponent<StageBarSlot>();
    if (slot == nullptr) continue;
    // Prepare comes before the copy is switched on, so that it first appears in its normal look.
    slot->Prepare();
    copy.SetActive(true);
    _slots.push_back(slot->HandleAs<StageBarSlot>());
  }
}

// An index out of range lands on the nearest end: with 4 slots, 7 gives slot 3 and -1 gives slot
// 0. The result is null when there are no slots or the slot found is gone, so callers must check
// it.
StageBarSlot* StageBar::SlotAt(int index) {
  if (_slots.empty()) return nullptr;
  const int last = static_cast<int>(_slots.size()) - 1;
  return _slots[static_cast<std::size_t>(std::clamp(index, 0, last))].Get();
}

void StageBar::None(int index) {
  if (StageBarSlot* s = SlotAt(index)) {
    s->Object().SetActive(true);
    s->None();
  }
}

void StageBar::Select(int index) {
  if (StageBarSlot* s = SlotAt(index)) s->Select();
}

void StageBar::Win(int index) {
  if (StageBarSlot* s = SlotAt(index)) s->Win();
}

void StageBar::Fail(int index) {
  if (StageBarSlot* s = SlotAt(index)) s->Fail();
}

void StageBar::Show() {
  for (const auto& slot : _slots)
    if (StageBarSlot* s = slot.Get()) s->ShouldShow(true);
}

// Works through opacity, so the slots stay active and keep their modes while unseen; a slot
// without a GroupOpacity is unaffected.
void StageBar::Hide() {
  for (const auto& slot : _slots)
    if (StageBarSlot* s = slot.Get()) s->ShouldShow(false);
}

void StageBar::Progress(float progress) {
  ProgressBar* bar = settings._progressBar.Get();
  if (bar == nullptr) return;
  bar->Object().SetActive(progress >= 0.0f);
  bar->UpdateVal(progress);
}

// Money ------------------------------------------------------------------------------

void Money::OnCreate() {
  // AddCoins is static and finds the label through this registration.
  Registered<Money>::Register(*this);
  if (engine::ui::Text* label = settings._coinsLabel.Get())
    _textTransform = label->Rect().HandleAs<engine::ui::RectNode>();
}

void Money::OnFirstFrame() { ResetLabel(); }

void Money::ResetLabel() {
  engine::ui::Text* label = settings._coinsLabel.Get();
  if (label == nullptr) return;
  ResizeLabel(NumberToText(PlayerPrefsHandler::Coins()), *label, settings._minTextSize, settings._charSize,
              settings._spacing, _textTransform.Get());
}

void Money::ResizeLabel(const std::string& text, engine::ui::Text& label, float minTextSize, float charSize,
                        float spacing, engine::ui::RectNode* labelTransform) {
  engine::ui::RectNode& rect = labelTransform != nullptr ? *labelTransform : label.Rect();
  label.settings.text = text;
  // With charSize 20 and spacing 10, "1,234" needs 5 * 20 + 10 = 110, unless minTextSize is
  // larger. size() counts bytes, which equals characters for the ASCII text of NumberToText.
  const float width = std::max(minTextSize, static_cast<float>(text.size()) * charSize + spacing);
  rect.SetSizeKeepingAnchors(engine::ui::Axis::Horizontal, width);
}

std::string Money::NumberToText(std::int32_t number) {
  // Rounded half away from zero on the decimal value, in integers: a float quotient rounds by
  // its binary value (10025 / 1000 is just below 10.025 and would show "10.02K").
  auto scaled = [number](long long unit, int decimals, const char* suffix) {
    // step is the worth of the last digit shown. For 10025 with unit 1000 and two decimals it is
    // 10: (10025 + 5) / 10 = 1003, split into 10 and 03, gives "10.03K". Only positive numbers get
    // here, so adding half a step is enough to round.
    const long long step = decimals == 2 ? unit / 100 : unit / 10;
    const long long q = (static_cast<long long>(number) + step / 2) / step;
    const long long whole = decimals == 2 ? q / 100 : q / 10;
    const long long fraction = decimals == 2 ? q % 100 : q % 10;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, decimals == 2 ? "%lld.%02lld%s" : "%lld.%lld%s", whole, fraction, suffix);
    return std::string(buffer);
  };
  // Largest first. Each limit is one past a round number, so 10000 is still "10,000" while 10001
  // becomes "10.00K". Negative numbers fail every test and are written in full.
  if (number >= 100000001) return scaled(1000000, 1, "M");
  if (number >= 10000001) return scaled(1000000, 2, "M");
  if (number >= 100001) return scaled(1000, 1, "K");
  if (number >= 10001) return scaled(1000, 2, "K");
  // "N0": digits in groups of three.
  const long long value = number;
  // Negated as long long, because the lowest int32 has no positive int32 counterpart.
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before index
    // 1 and one before index 4, giving "1,234,567".
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return value < 0 ? "-" + out : out;
}

// A negative amount spends. If the balance would drop below 0 the call returns false and stores
// nothing; it returns true even when no label is registered. The sum is taken in long long so that
// it cannot overflow.
bool Money::AddCoins(std::int32_t coinsToAdd) {
  const long long total = static_cast<long long>(PlayerPrefsHandler::Coins()) + coinsToAdd;
  if (total < 0) return false;
  // The stored value is an int32: a total past its range stays at the maximum.
  PlayerPrefsHandler::SetCoins(static_cast<std::int32_t>(std::min<long long>(total, std::numeric_limits<std::int32_t>::max())));
  Money* m = Registered<Money>::Get();
  if (m == nullptr) return true;
  m->ResetLabel();
  // While a punch runs, more coins only update the label and do not restart the icon's growth.
  if (!m->_isEffectWorking && m->Object().ActiveInTree()) {
    m->StopAllRoutines();
    m->StartRoutine("_MoneyPunch", m->MoneyPunch());
  }
  return true;
}

// Grows the icon from 1 to 1.2 and back, about 0.2 seconds each way; at t = 0.1 the scale is 1.1.
// The flag stays set across the frames between, which is what AddCoins tests.
engine::Routine Money::MoneyPunch() {
  _isEffectWorking = true;
  constexpr float kDuration = 0.2f;
  const engine::Vec3 start(1.0f), end(1.2f);
  const engine::Ref<engine::ui::RectNode> iconRef = settings._icon;
  engine::NodeTransform* icon = iconRef ? &iconRef->Object().Transform() : nullptr;
  auto apply = [&](float t) {
    // The icon can be destroyed while the routine waits for a frame, so the handle is checked
    // before the raw pointer is used.
    if (icon != nullptr && iconRef) icon->SetLocalScale(start + (end - start) * std::clamp(t / kDuration, 0.0f, 1.0f));
  };
  float t = 0.0f;
  do {
    t += Time().DeltaTime();
    apply(t);
    co_await engine::NextFrame();
  } while (t < kDuration);
  do {
    t -= Time().DeltaTime();
    apply(t);
    co_await engine::NextFrame();
  } while (t > 0.0f);
  if (icon != nullptr && iconRef) icon->SetLocalScale(start);
  _isEffectWorking = false;
}

}  // namespace Tessarin::Mobile
