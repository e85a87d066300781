// Reward cards on a stepped runtime with a small catalogue in memory: the flight along its
// curve, the burst, the trails and the spin; the picker's different items; the row's timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_templates.h"
#include "game/catalogue/resources_handler.h"
#include "game/wrap_up/rewards.h"

namespace {

using engine::SceneObject;
using engine::Vec3;
using Tessarin::Miniva::GameItem;
using Tessarin::Miniva::RewardBehaviour;
using Tessarin::Miniva::RewardManager;
using Tessarin::Miniva::RewardPicker;

// Resolves a handle and throws when it is empty, so a missing object ends the test with a message
// instead of a null dereference. The reference does not extend the object's life.
template <class T>
T& Must(const engine::Ref<T>& r) {
  if (r.Get() == nullptr) throw std::runtime_error("expected object is missing");
  return *r.Get();
}

/// A runtime whose catalogue holds `items` boxes named "Item 0", "Item 1", ...
class WrapUpRewards : public ::testing::Test {
 protected:
  // Fills the current runtime's catalogue, so it has to be called again after Fresh() has replaced
  // that runtime.
  void Catalogue(int items) {
    auto source = std::make_shared<Tessarin::Miniva::InMemoryAssetSource>();
    source->Put("GeneralSettings/ColorSettings", R"({"BaseColorOptions": [[1, 1, 1]], "SkinColors": [[0.9, 0.3, 0.2]]})");
    // Items differ only in id and name: i = 2 is stored under "Items/Item2" with Id "Item2" and
    // Name "Item 2". The space in the name is what the picker test relies on when it compares
    // object and label.
    for (int i = 0; i < items; ++i)
      source->Put("Items/Item" + std::to_string(i),
                  R"({"Id": "Item)" + std::to_string(i) + R"(", "Name": "Item )" + std::to_string(i) +
                      R"(", "Template": "Box", "Type": "Prop", "Theme": "City", "Rarity": "Common"})");
    // Every item names the template "Box", so this one builder serves them all; its root carries
    // the GameItem component.
    Tessarin::Miniva::ItemTemplates::Of(Rt()).Register("Box", [](engine::Runtime& rt) {
      SceneObject& root = rt.CreateTemplate("Box");
      root.AddComponent<GameItem>();
      return Tessarin::Miniva::ItemTemplate{root.Handle(), {}};
    });
    Tessarin::Miniva::ResourcesHandler::Install(Rt(), source);
  }

  /// A card with its three points, a reward object holding the item's parent, a burst, two
  /// trails and a label, all configured before the card is created (it starts inactive).
  RewardBehaviour& Card(const std::string& name, Vec3 start = Vec3(0.0f), Vec3 middle = Vec3(0.0f, 4.0f, 0.0f),
                        Vec3 end = Vec3(8.0f, 0.0f, 0.0f)) {
    SceneObject& card = Rt().CreateObject(name);
    card.SetActive(false);
    // Points are children of the card but are placed with SetPosition, the same call family the
    // flight checks read back through Position().
    auto point = [&](const char* n, Vec3 p) -> SceneObject& {
      SceneObject& o = Rt().CreateObject(n, &card.Transform());
      o.Transform().SetPosition(p);
      return o;
    };
    auto& reward = card.AddComponent<RewardBehaviour>();
    reward.settings._startPoint = point("Start", start).Handle();
    reward.settings._middlePoint = point("Middle", middle).Handle();
    reward.settings._endPoint = point("End", end).Handle();
    // The item's parent and both trails hang under this object and so travel with it, while the
    // burst is a child of the card and stays at the end point.
    SceneObject& flying = point("Reward", start);
    reward.settings._rewardObject = flying.Handle();
    reward.settings._rewardParent = Rt().CreateObject("Parent", &flying.Transform()).Handle();
    reward.settings._fx = point("Burst", end).Handle();
    reward.settings._followTrail1 = Rt().CreateObject("Trail1", &flying.Transform()).Handle();
    reward.settings._followTrail2 = Rt().CreateObject("Trail2", &flying.Transform()).Handle();
    // One canvas is created on first use and shared by the labels of all cards in the same
    // runtime.
    if (!canvas) canvas = &engine::ui::CreateCanvas(Rt(), "Canvas").Object();
    reward.settings._text =
        engine::ui::CreateText(*canvas, name + "Label", engine::ui::RectDesc::At({0.5f, 0.5f}, {0, 0}, {300, 60}), "")
            .HandleAs<engine::ui::Text>();
    return reward;
  }

  engine::Runtime& Rt() { return fixture->Rt(); }
  // The old fixture is destroyed before the new one is built, so two runtimes never exist side by
  // side. The canvas pointer belonged to the old runtime and must be cleared, or the next Card()
  // would use a dangling pointer.
  void Fresh() {
    fixture.reset();
    fixture = std::make_unique<engine::testkit::EngineFixture>();
    canvas = nullptr;
  }
  std::unique_ptr<engine::testkit::EngineFixture> fixture = std::make_unique<engine::testkit::EngineFixture>();
  SceneObject* canvas = nullptr;
};

// Steps one card through its whole flight in frames of 0.1 s, sampling it at the start, midway,
// after the burst and after landing.
TEST_F(WrapUpRewards, ACardFliesAlongItsCurveGrowingThenSpins) {
  Catalogue(1);
  RewardBehaviour& card = Card("Card");
  // With a flight of one second, elapsed seconds and the curve parameter t are the same number.
  card.settings._introTime = 1.0f;
  card.Object().SetActive(true);
  SceneObject& flying = Must(card.settings._rewardObject);
  const Vec3 p0(0.0f), p1(0.0f, 4.0f, 0.0f), p3(8.0f, 0.0f, 0.0f);
  EXPECT_FALSE(Must(card.settings._followTrail1).ActiveFlag()) << "hidden at creation";
  EXPECT_FALSE(Must(card.settings._fx).ActiveFlag());

  fixture->SetFrameTime(0.1f);
  fixture->StepFrames(1);  // first frame: the flight starts at t = 0
  EXPECT_TRUE(Must(card.settings._followTrail1).ActiveFlag());
  EXPECT_TRUE(Must(card.settings._followTrail2).ActiveFlag());
  EXPECT_NEAR(flying.Transform().LocalScale().x, 0.1f, 1e-5f);
  fixture->StepFrames(5);  // t = 0.5
  // These are cubic Bezier weights at t = 0.5 (1/8, 3/8, 3/8, 1/8) with the middle point used for
  // both inner control points, which gives (1, 3, 0).
  const Vec3 half = 0.125f * p0 + 0.75f * p1 + 0.125f * p3;
  EXPECT_NEAR(glm::distance(flying.Transform().Position(), half), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(RewardBehaviour::Bezier(p0, p1, p3, 0.5f), half), 0.0f, 1e-6f);
  // Together with 0.1 at t = 0, this sample fits a scale of t + 0.1.
  EXPECT_NEAR(flying.Transform().LocalScale().y, 0.6f, 1e-4f);
  EXPECT_FALSE(card.BurstShown());
  // The burst was still hidden at t = 0.5, so the two checks place its start after that and no
  // later than 0.8.
  fixture->StepFrames(3);  // t = 0.8
  EXPECT_TRUE(card.BurstShown());
  EXPECT_TRUE(Must(card.settings._fx).ActiveFlag());
  EXPECT_FALSE(card.Spinning());
  fixture->StepFrames(3);  // past the end
  EXPECT_TRUE(card.Spinning());
  EXPECT_NEAR(glm::distance(flying.Transform().Position(), p3), 0.0f, 1e-4f);
  const float heading = flying.Transform().LocalEulerAngles().y;
  fixture->StepFrames(2);
  // Two frames of 0.1 s at 100 degrees per second make 20 degrees. Adding 360 before fmod keeps
  // the result right across the wrap: from 350 to 10 is -340, which becomes 20.
  EXPECT_NEAR(std::fmod(flying.Transform().LocalEulerAngles().y - heading + 360.0f, 360.0f), 20.0f, 1e-2f)
      << "100 degrees per second";
  EXPECT_NEAR(glm::distance(flying.Transform().Position(), p3), 0.0f, 1e-4f) << "it spins where it landed";
}

TEST_F(WrapUpRewards, ThePickerGivesEveryCardAnotherItemAndDropsCardsBeyondTheCatalogue) {
  struct Case {
    int items, cards;
  };
  // Covers more items than cards, equal numbers, and two cases with too few items, where {2, 4}
  // must leave two cards.
  for (const Case c : {Case{5, 3}, Case{3, 3}, Case{1, 2}, Case{2, 4}}) {
    SCOPED_TRACE(testing::Message() << c.items << " items, " << c.cards << " cards");
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(seed);
      Fresh();
      // The seed is set on the runtime that Fresh() has just made, so it must come after that call
      // and before the picker draws.
      engine::Random::ResetShared(Rt(), seed);
      Catalogue(c.items);
      SceneObject& pickerObject = Rt().CreateObject("Picker");
      // Kept inactive until its list of cards is complete.
      pickerObject.SetActive(false);
      auto& picker = pickerObject.AddComponent<RewardPicker>();
      std::vector<RewardBehaviour*> cards;
      for (int i = 0; i < c.cards; ++i) {
        cards.push_back(&Card("Card" + std::to_string(i)));
        picker.settings._rewards.push_back(cards.back()->HandleAs<RewardBehaviour>());
      }
      pickerObject.SetActive(true);
      fixture->StepFrames(2);
      std::set<std::string> names;
      int kept = 0;
      for (int i = 0; i < c.cards; ++i) {
        // A destroyed card leaves its entry in the list, but the handle then resolves to null, so
        // index i still matches the card created i-th.
        const RewardBehaviour* alive = picker.settings._rewards[static_cast<std::size_t>(i)].Get();
        if (alive == nullptr) continue;
        ++kept;
        const RewardBehaviour& card = *alive;
        const std::string label = Must(card.settings._text).settings.text;
        names.insert(label);
        const SceneObject& parent = Must(card.settings._rewardParent);
        ASSERT_EQ(parent.Transform().ChildCount(), 1);
        // Dropping the first four characters of an object named "Item2" leaves "2", so the label
        // has to read "Item 2". This ties the shown text to the object actually placed under the
        // card.
        EXPECT_EQ("Item " + parent.Transform().GetChild(0)->Object().Name().substr(4), label) << "the item and its name";
      }
      EXPECT_EQ(kept, std::min(c.items, c.cards));
      EXPECT_EQ(static_cast<int>(names.size()), kept) << "no item twice";
      // Survivors must be the leading entries: with 2 items and 4 cards, entries 2 and 3 are null.
      for (int i = kept; i < c.cards; ++i)
        EXPECT_EQ(picker.settings._rewards[static_cast<std::size_t>(i)].Get(), nullptr) << "surplus card destroyed";
    }
  }
}

TEST_F(WrapUpRewards, TheRowShowsOneObjectPerDelayFromTheFrameAfterTheStart) {
  SceneObject& rowObject = Rt().CreateObject("Row");
  rowObject.SetActive(false);
  auto& row = rowObject.AddComponent<RewardManager>();
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 5; ++i) {
    objects.push_back(&Rt().CreateObject("Reward" + std::to_string(i)));
    row.settings._rewards.push_back(objects.back()->Handle());
  }
  // The row now has six entries, while `objects` still holds the five real ones that shown()
  // counts.
  row.settings._rewards.insert(row.settings._rewards.begin() + 2, engine::Ref<SceneObject>());  // an absent one
  rowObject.SetActive(true);
  auto shown = [&] {
    return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](SceneObject* o) { return o->ActiveFlag(); }));
  };
  EXPECT_EQ(shown(), 0) << "hidden at creation";
  fixture->StepFrames(30);
  EXPECT_EQ(shown(), 0) << "nothing before the start";

  row.StartAnimation();
  fixture->StepFrames(1);
  EXPECT_EQ(shown(), 1) << "the first in the next frame";
  // At 60 frames per second each further one about 0.14 s later.
  std::vector<int> frameOfEach;
  // Watches the index rather than the visible count, because the absent entry advances the index
  // without showing anything. One entry is already done, so five changes remain, due by about 0.7
  // s of the 1 s stepped here.
  for (int f = 1; f <= 60; ++f) {
    const int before = row.CurrentIndex();
    fixture->StepFrames(1);
    if (row.CurrentIndex() != before) frameOfEach.push_back(f);
  }
  ASSERT_EQ(frameOfEach.size(), 5u) << "the absent entry takes its turn too";
  // Each time is compared with a multiple of 0.14 s from the start, within one frame, so rounding
  // must not pile up. Waiting 9 whole frames per entry would put the fifth at 0.75 s instead of
  // 0.70 s and fail.
  for (std::size_t i = 0; i < frameOfEach.size(); ++i)
    EXPECT_NEAR(frameOfEach[i] / 60.0f, 0.14f * static_cast<float>(i + 1), 1.0f / 60.0f) << i;
  EXPECT_EQ(shown(), 5);

  // One long frame right after the start shows three at once.
  for (SceneObject* o : objects) o->SetActive(false);
  // A second row reuses the same five objects; the first has already run through its list.
  SceneObject& againObject = Rt().CreateObject("Again");
  againObject.SetActive(false);
  auto& again = againObject.AddComponent<RewardManager>();
  for (SceneObject* o : objects) again.settings._rewards.push_back(o->Handle());
  againObject.SetActive(true);
  again.StartAnimation();
  // Entries fall due at 0, 0.14 and 0.28 s, all within a 0.3 s frame, while the fourth at 0.42 s
  // must wait.
  fixture->SetFrameTime(0.3f);
  fixture->StepFrames(1);
  EXPECT_EQ(again.CurrentIndex(), 3);
  EXPECT_EQ(shown(), 3);

  // A row without objects does nothing when started.
  auto& empty = Rt().CreateObject("Empty").AddComponent<RewardManager>();
  // This row is active from creation and has an empty list, so the index must stay at 0 without
  // any entry being read.
  empty.StartAnimation();
  fixture->StepFrames(2);
  EXPECT_EQ(empty.CurrentIndex(), 0);
}

}  // namespace
