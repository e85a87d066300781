/*
 * Checks the stage bar and the coin display on scene objects, reading the results back from
 * scales, colours, active flags and label text. The bar fixture builds one template slot by hand;
 * most bar tests then call Setup to get their slots, drive them by index and step frames where an
 * animation has to run. Number formatting is checked as a plain static function. The coin tests
 * work on the stored coin total, which they set or add to before looking at the label or the icon.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ui/builders.h"
#include "game/level/stage_bar.h"
#include "game/shell/preferences.h"
#include "shell_test_support.h"

namespace {

using Tessarin::Mobile::Money;
using Tessarin::Mobile::PlayerPrefsHandler;
using Tessarin::Mobile::ProgressBar;
using Tessarin::Mobile::StageBar;
using Tessarin::Mobile::StageBarSlot;
using Mode = StageBarSlot::Mode;
namespace ui = engine::ui;

/// A bar with a template slot (selected scale 2 over 1 s) and a progress bar, on a canvas.
class LevelStageBar : public shelltest::ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    Game();
    // With frames of 0.1 s and a growth of 1 over 1 s, the scale moves by 0.1 a frame; the
    // tolerances in the scale test are sized to this step.
    fixture->SetFrameTime(0.1f);
    ui::Canvas& canvas = ui::CreateCanvas(Rt(), "Canvas");
    ui::RectNode& barRect = ui::CreateRect(canvas.Object(), "Bar", ui::RectDesc::At({0.5f, 1.0f}, {0, -100}, {800, 120}));
    bar = &barRect.Object().AddComponent<StageBar>();
    ui::Image& bg = ui::CreateImage(barRect.Object(), "Slot", ui::RectDesc::At({0.5f, 0.5f}, {0, 0}, {100, 100}), kNormal);
    bg.Object().AddComponent<ui::GroupOpacity>();
    auto& slot = bg.Object().AddComponent<StageBarSlot>();
    slot.settings._bg = bg.HandleAs<ui::Image>();
    slot.settings._selectedScale = engine::Vec3(2.0f);
    slot.settings._scaleTime = 1.0f;
    // A mark is a child named by one letter, which is how ShownMarks finds it again in a slot made
    // from the template.
    auto mark = [&](const char* name) { return ui::CreateRect(bg.Object(), name, {}).Object().Handle(); };
    slot.settings._normal = {mark("N"), kNormal};
    slot.settings._selected = {mark("S"), kSelected};
    slot.settings._win = {mark("W"), kWon};
    slot.settings._fail = {mark("F"), kFailed};
    // The bar gets its template here but no slots: those come from Setup, which is left to the
    // tests so that an empty bar can be checked too.
    bar->settings._slot = slot.HandleAs<StageBarSlot>();
    ui::Image& fill = ui::CreateImage(canvas.Object(), "Progress", {}, engine::Color::White());
    auto& progress = fill.Object().AddComponent<ProgressBar>();
    progress.settings._image = fill.HandleAs<ui::Image>();
    bar->settings._progressBar = progress.HandleAs<ProgressBar>();
  }
  StageBarSlot& Slot(std::size_t i) { return shelltest::Must(bar->Slots().at(i)); }
  std::vector<std::string> ShownMarks(std::size_t i) {
    std::vector<std::string> out;
    // Marks come back in this fixed order whatever the order of the children, and a match with a
    // single name also proves that the other three are off.
    for (const char* m : {"N", "S", "W", "F"})
      if (shelltest::Must(Slot(i).Object().Transform().Find(m)).Object().ActiveFlag()) out.emplace_back(m);
    return out;
  }
  float Scale(std::size_t i) { return Slot(i).Transform().LocalScale().x; }

  // The four colours differ, so the background colour at the end of a fade tells which mode it
  // belongs to.
  static constexpr engine::Color kNormal{0.5f, 0.5f, 0.5f, 1.0f};
  static constexpr engine::Color kSelected{1.0f, 1.0f, 0.0f, 1.0f};
  static constexpr engine::Color kWon{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr engine::Color kFailed{1.0f, 0.0f, 0.0f, 1.0f};
  StageBar* bar = nullptr;
};

// Setup is not called here, so clamping has no valid index to land on; zero, negative and large
// indices must all return without touching a slot.
TEST_F(LevelStageBar, CallsOnABarWithoutSlotsDoNothing) {
  bar->Select(0);
  bar->Win(2);
  bar->None(-1);
  bar->Fail(9);
  bar->Show();
  bar->Hide();
  EXPECT_TRUE(bar->Slots().empty());
}

TEST_F(LevelStageBar, SetupTwiceLeavesExactlyTheNewSlots) {
  bar->Setup(4);
  bar->Setup(4);
  fixture->StepFrames(1);
  EXPECT_EQ(bar->Slots().size(), 4u);
  // The template is a child of the bar too, so a count of 4 means both that the old slots are gone
  // and that the inactive template is left out of the search.
  EXPECT_EQ(bar->Object().GetComponentsInChildren<StageBarSlot>(false).size(), 4u) << "the first four are gone";
  EXPECT_FALSE(shelltest::Must(bar->settings._slot).Object().ActiveFlag()) << "the template stays inactive";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ShownMarks(i), (std::vector<std::string>{"N"}));
    EXPECT_EQ(Slot(i).CurrentMode(), Mode::None);
  }
}

TEST_F(LevelStageBar, IndicesAreClampedToTheSlots) {
  bar->Setup(4);
  // With four slots the valid indices are 0 to 3, so 7 lands on slot 3 and -2 on slot 0.
  bar->Select(7);
  bar->Win(-2);
  EXPECT_EQ(Slot(3).CurrentMode(), Mode::Selected);
  EXPECT_EQ(Slot(0).CurrentMode(), Mode::Won);
  EXPECT_EQ(ShownMarks(3), (std::vector<std::string>{"S"}));
  EXPECT_EQ(ShownMarks(0), (std::vector<std::string>{"W"}));
  bar->Fail(1);
  EXPECT_EQ(ShownMarks(1), (std::vector<std::string>{"F"}));
  // Switched off by hand first, since an active slot would pass the check below without None doing
  // anything.
  Slot(2).Object().SetActive(false);
  bar->None(2);
  EXPECT_TRUE(Slot(2).Object().ActiveFlag()) << "None also shows the slot";
}

TEST_F(LevelStageBar, ASelectedSlotGrowsAndTintsThenShrinksToItsNewLook) {
  bar->Setup(2);
  bar->Select(0);
  fixture->StepSeconds(0.5f);
  // Halfway through the 1 s growth from 1 to 2 the scale is 1.5; the tolerance is half a frame's
  // step of 0.1, plus a little for rounding.
  EXPECT_NEAR(Scale(0), 1.5f, 0.051f);
  fixture->StepSeconds(1.0f);
  EXPECT_NEAR(Scale(0), 2.0f, 1e-5f);
  EXPECT_EQ(shelltest::Must(Slot(0).settings._bg).settings.color, kSelected);
  EXPECT_EQ(Scale(1), 1.0f) << "the other slot never moved";

  bar->Win(0);
  fixture->StepSeconds(0.5f);
  EXPECT_NEAR(Scale(0), 1.5f, 0.11f);
  fixture->StepSeconds(1.0f);
  EXPECT_EQ(Scale(0), 1.0f);
  EXPECT_EQ(shelltest::Must(Slot(0).settings._bg).settings.color, kWon);
}

TEST_F(LevelStageBar, SelectedAndWonInOneFrameShrinksFromTheTimerItHad) {
  bar->Setup(1);
  bar->Select(0);
  bar->Win(0);
  // Win turns round a growth that has not had a frame yet. The timer stands at 0.01, so one frame
  // of 0.1 s takes it below zero and the shrink is over at once, with scale 1 and the won colour.
  EXPECT_NEAR(Slot(0).Timer(), 0.01f, 1e-6f);
  fixture->StepFrames(1);
  EXPECT_LT(Slot(0).Timer(), 0.0f);
  EXPECT_EQ(Scale(0), 1.0f);
  EXPECT_EQ(shelltest::Must(Slot(0).settings._bg).settings.color, kWon);
}

TEST_F(LevelStageBar, ProgressShowsFillsAndHides) {
  auto& progress = shelltest::Must(bar->settings._progressBar);
  auto& fill = shelltest::Must(progress.settings._image);
  bar->Progress(0.0f);
  EXPECT_TRUE(progress.Object().ActiveFlag());
  EXPECT_EQ(fill.settings.fillAmount, 0.0f);
  bar->Progress(0.75f);
  EXPECT_EQ(fill.settings.fillAmount, 0.75f);
  // A negative value hides the bar, while 0 still shows it empty; the fill also drops to 0 instead
  // of keeping 0.75.
  bar->Progress(-1.0f);
  EXPECT_FALSE(progress.Object().ActiveFlag());
  EXPECT_EQ(fill.settings.fillAmount, 0.0f);
}

TEST_F(LevelStageBar, ShowAndHideSetEverySlotsOpacity) {
  bar->Setup(3);
  bar->Hide();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shelltest::Must(Slot(i).GetComponent<ui::GroupOpacity>()).settings.alpha, 0.0f);
  bar->Show();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shelltest::Must(Slot(i).GetComponent<ui::GroupOpacity>()).settings.alpha, 1.0f);
}

// Money --------------------------------------------------------------------------------

TEST(LevelMoneyText, CompactNumberFormat) {
  // Up to 10000 the number is written out with commas. Above that it is in K, and above 10000000
  // in M, so 1000000 is still "1000.0K". Two decimals are kept up to 100 thousand or 100 million
  // and one beyond: 12345 is 12.345 thousand and gives "12.35K", while 100001 gives "100.0K". The
  // limits themselves belong to the lower range.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"},           {-5, "-5"},           {999, "999"},          {9999, "9,999"},
      {10000, "10,000"},  {-12345, "-12,345"},  {10001, "10.00K"},     {12345, "12.35K"},
      {100000, "100.00K"}, {100001, "100.0K"},  {250000, "250.0K"},    {1000000, "1000.0K"},
      {10000000, "10000.0K"}, {10000001, "10.00M"}, {12500000, "12.50M"}, {100000000, "100.00M"},
      {150000000, "150.0M"},  {std::numeric_limits<std::int32_t>::max(), "2147.5M"},
      // Halves round away from zero on the decimal value, whatever a float would make of them.
      {10025, "10.03K"},  {10035, "10.04K"},    {250050, "250.1K"},    {250049, "250.0K"},
      {100001, "100.0K"}, {10005000, "10.01M"}, {12345000, "12.35M"}, {100050001, "100.1M"},
      {999950000, "1000.0M"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Money::NumberToText(number), text);
  }
}

class LevelMoney : public shelltest::ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    Game();
    ui::Canvas& canvas = ui::CreateCanvas(Rt(), "Canvas");
    ui::RectNode& root = ui::CreateRect(canvas.Object(), "Coins", {});
    icon = &ui::CreateRect(root.Object(), "Icon", {});
    label = &ui::CreateText(root.Object(), "Label", {}, "");
    money = &root.Object().AddComponent<Money>();
    money->settings._coinsLabel = label->HandleAs<ui::Text>();
    money->settings._icon = icon->HandleAs<ui::RectNode>();
  }
  ui::RectNode* icon = nullptr;
  ui::Text* label = nullptr;
  Money* money = nullptr;
};

TEST_F(LevelMoney, TheLabelShowsTheStoredTotalWithItsWidth) {
  PlayerPrefsHandler::SetCoins(12345);
  fixture->StepFrames(1);
  EXPECT_EQ(label->settings.text, "12.35K");
  // The width is 33 per character plus 23, but at least 135: three characters would need 122 and
  // get 135, four need 155, seven need 254.
  const std::pair<const char*, float> widths[] = {{"abc", 135.0f}, {"abcd", 155.0f}, {"abcdefg", 254.0f}};
  for (const auto& [text, width] : widths) {
    SCOPED_TRACE(text);
    Money::ResizeLabel(text, *label, 135.0f, 33.0f, 23.0f);
    EXPECT_EQ(label->Rect().Size().x, width);
    EXPECT_EQ(label->settings.text, text);
  }
}

TEST_F(LevelMoney, AddingCoinsRefusesNegativeTotalsAndSaturates) {
  PlayerPrefsHandler::SetCoins(3);
  fixture->StepFrames(1);
  // 3 - 5 would be -2, so the call returns false and the stored 3 stays; 3 - 3 is exactly 0 and is
  // accepted.
  EXPECT_FALSE(Money::AddCoins(-5));
  EXPECT_EQ(PlayerPrefsHandler::Coins(), 3);
  EXPECT_TRUE(Money::AddCoins(-3));
  EXPECT_EQ(PlayerPrefsHandler::Coins(), 0);
  // One below the largest value, so adding 10 would overflow 32 bits; the total stops at the
  // largest value and the call still counts as a success.
  PlayerPrefsHandler::SetCoins(std::numeric_limits<std::int32_t>::max() - 1);
  EXPECT_TRUE(Money::AddCoins(10));
  EXPECT_EQ(PlayerPrefsHandler::Coins(), std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(Money::AddCoins(std::numeric_limits<std::int32_t>::max()));
  EXPECT_EQ(PlayerPrefsHandler::Coins(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(LevelMoney, TwoAddsWithinAPunchPunchOnceAndShowTheSum) {
  fixture->StepFrames(1);
  EXPECT_TRUE(Money::AddCoins(10));
  fixture->StepSeconds(0.1f);
  const float grown = icon->Object().Transform().LocalScale().x;
  EXPECT_GT(grown, 1.05f);
  EXPECT_TRUE(Money::AddCoins(10));
  // No frame has run since the second add, so the label must be updated inside AddCoins itself,
  // even while the punch is under way.
  EXPECT_EQ(label->settings.text, "20");
  EXPECT_TRUE(money->IsEffectWorking());
  fixture->StepFrames(1);
  EXPECT_GT(icon->Object().Transform().LocalScale().x, grown) << "the running punch went on, not restarted";
  fixture->StepSeconds(0.5f);
  EXPECT_FALSE(money->IsEffectWorking());
  EXPECT_EQ(icon->Object().Transform().LocalScale(), engine::Vec3(1.0f));
}

}  // namespace
