#pragma once
// The stage bar (a row of slots, one per stage, each to come, current, won or failed, with
// a short scale-and-colour animation between these looks, plus a progress bar) and the coin
// counter.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/math/types.h"
#include "engine/ui/graphic.h"
#include "engine/ui/group.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Mobile {

class StageBarSlot : public engine::ComponentBase<StageBarSlot> {
 public:
  enum class Mode : std::int32_t { None = 0, Selected = 1, Won = 2, Failed = 3 };
  struct ModeInfo {
    /// Shown only in this mode; may be absent.
    engine::Ref<engine::SceneObject> Object;
    /// Background colour of this mode.
    engine::Color Color = engine::Color::White();
  };

  struct Settings {
    ModeInfo _normal;
    ModeInfo _selected;
    ModeInfo _win;
    ModeInfo _fail;
    engine::Vec3 _selectedScale{1.0f};
    /// Seconds of the select animation.
    float _scaleTime = 1.0f;
    engine::Ref<engine::ui::Image> _bg;
  };

  StageBarSlot() = default;
  StageBarSlot(const StageBarSlot& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override;
  /// Advances the animation of the current mode.
  void OnFrame() override;

  /// Caches the transform and group, shows the normal look at scale 1, mode None.
  void Prepare();
  void None();
  void Select();
  void Win();
  void Fail();
  /// Group opacity 1 or 0.
  void ShouldShow(bool isOn);

  Mode CurrentMode() const { return _mode; }
  float Timer() const { return _timer; }

 private:
  void ShowOnly(const ModeInfo* on);
  engine::Ref<engine::ui::GroupOpacity> _canvasGroup;
  float _timer = 0.0f;
  Mode _mode = Mode::None;
};

class ProgressBar : public engine::ComponentBase<ProgressBar> {
 public:
  struct Settings {
    /// The filled image.
    engine::Ref<engine::ui::Image> _image;
  };
  ProgressBar() = default;
  ProgressBar(const ProgressBar&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._image); }
  /// val < 0 hides the bar and empties it; else fills to val and shows it.
  void UpdateVal(float val);
};

class StageBar : public engine::ComponentBase<StageBar> {
 public:
  struct Settings {
    /// The template slot, kept inactive.
    engine::Ref<StageBarSlot> _slot;
    engine::Ref<ProgressBar> _progressBar;
  };

  StageBar() = default;
  StageBar(const StageBar& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._slot, settings._progressBar); }

  /// Replaces the slots with `number` copies of the template under the bar; a negative number
  /// is refused (ENGINE_CHECK) and changes nothing.
  void Setup(int number);
  // Index clamped to the slots; nothing on a bar without slots.
  void None(int index);
  void Select(int index);
  void Win(int index);
  void Fail(int index);
  void Show();
  void Hide();
  /// progress >= 0 shows the progress bar filled to it; negative hides it.
  void Progress(float progress);

  const std::vector<engine::Ref<StageBarSlot>>& Slots() const { return _slots; }

 private:
  StageBarSlot* SlotAt(int index);
  std::vector<engine::Ref<StageBarSlot>> _slots;
};

/// The coin counter: the stored total in a compact number format, and a punch of its icon
/// when the total changes. Registers itself in its runtime at creation (AddCoins updates the
/// current runtime's counter).
class Money : public engine::ComponentBase<Money> {
 public:
  struct Settings {
    engine::Ref<engine::ui::Text> _coinsLabel;
    engine::Ref<engine::ui::RectNode> _icon;
    float _minTextSize = 135.0f;
    float _charSize = 33.0f;
    float _spacing = 23.0f;
  };

  Money() = default;
  Money(const Money& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._coinsLabel, settings._icon); }

  void OnCreate() override;
  void OnFirstFrame() override;

  /// Adds to the stored total (saturating at the int32 maximum); false, and nothing
  /// changed, when the total would be negative.
  static bool AddCoins(std::int32_t coinsToAdd);
  void ResetLabel();
  /// Sets the label's text and its width: max(minTextSize, characters * charSize + spacing).
  static void ResizeLabel(const std::string& text, engine::ui::Text& label, float minTextSize, float charSize,
                          float spacing, engine::ui::RectNode* labelTransform = nullptr);
  /// "9,999", "12.35K", "250.0K", "12.50M", "150.0M".
  static std::string NumberToText(std::int32_t number);
  bool IsEffectWorking() const { return _isEffectWorking; }

 private:
  engine::Routine MoneyPunch();
  engine::Ref<engine::ui::RectNode> _textTransform;
  bool _isEffectWorking = false;
};

}  // namespace Tessarin::Mobile
