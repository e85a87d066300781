/*
 * Checks which graphics a ray cast finds under a screen point and in which order, topmost first.
 * HitNames reduces the result to object names, so one comparison covers both content and order,
 * while IsOverUi gives the plain yes or no. A child lies above its parent, a later sibling above
 * an earlier one and its subtree, and a canvas with a higher sortingOrder above a lower one.
 */
#include <gtest/gtest.h>

#include "engine/ui/group.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

std::vector<std::string> HitNames(const Runtime& rt, Vec2 p) {
  std::vector<std::string> names;
  for (const UiHit& h : CastRayAll(rt, p)) names.push_back(h.object->Name());
  return names;
}

using Names = std::vector<std::string>;

// A (back), then B overlapping it with a child C; all three cover (100, 100).
struct Scene {
  UiFixture ui;
  Image* a;
  Image* b;
  Image* c;
  Scene() {
    // On both axes A spans 50..150, B 80..180 and C, centred in B, 100..160. So (125, 125) is
    // inside all three, (85, 85) misses C, and (55, 55) is in A alone.
    a = &CreateImage(ui.Root(), "A", RectDesc::At({0, 0}, {50, 50}, {100, 100}));
    b = &CreateImage(ui.Root(), "B", RectDesc::At({0, 0}, {80, 80}, {100, 100}));
    c = &CreateImage(b->Object(), "C", RectDesc::At({0.5f, 0.5f}, {0, 0}, {60, 60}));
  }
};

TEST(UiRayCast, TopMostFirstAndOnlyWhatIsUnderThePoint) {
  Scene s;
  const Runtime& rt = s.ui.fx.Rt();
  EXPECT_EQ(HitNames(rt, {125, 125}), (Names{"C", "B", "A"}));
  EXPECT_EQ(HitNames(rt, {85, 85}), (Names{"B", "A"})) << "outside C";
  EXPECT_EQ(HitNames(rt, {55, 55}), (Names{"A"}));
  EXPECT_EQ(HitNames(rt, {10, 10}), (Names{}));
  EXPECT_FALSE(IsOverUi(rt, {10, 10}));
  EXPECT_TRUE(IsOverUi(rt, {55, 55}));
  // Moving A after B in the sibling order puts it on top of B and C.
  s.a->Transform().SetChildIndex(1);
  EXPECT_EQ(HitNames(rt, {125, 125}), (Names{"A", "C", "B"}));
}

TEST(UiRayCast, SkipsWhatCannotBeHit) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each gets the scene it
    // changes as its argument.
    void (*change)(Scene&);
    Names expected;
  };
  // The rows separate effects that reach children from those that do not: deactivating B's object
  // or making its group non-blocking also removes C, while disabling B's graphic leaves C
  // hittable.
  const Case cases[] = {
      {"ray cast target off", [](Scene& s) { s.c->settings.rayCastTarget = false; }, {"B", "A"}},
      {"inactive object", [](Scene& s) { s.c->Object().SetActive(false); }, {"B", "A"}},
      {"inactive parent", [](Scene& s) { s.b->Object().SetActive(false); }, {"A"}},
      {"disabled graphic", [](Scene& s) { s.b->SetEnabled(false); }, {"C", "A"}},
      {"group not blocking", [](Scene& s) { s.b->Object().AddComponent<GroupOpacity>().settings.blocksRayCasts = false; }, {"A"}},
      {"group that ignores a non-blocking parent",
       [](Scene& s) {
         s.b->Object().AddComponent<GroupOpacity>().settings.blocksRayCasts = false;
         s.c->Object().AddComponent<GroupOpacity>().settings.ignoreParentGroups = true;
       },
       {"C", "A"}},
      {"transparent still hits", [](Scene& s) { s.c->SetAlpha(0.0f); }, {"C", "B", "A"}},
      {"canvas rayCaster disabled",
       [](Scene& s) { s.ui.Root().GetComponent<CanvasRayCaster>()->SetEnabled(false); }, {}},
      // C moved to poke out of B to the right, then B clipping it.
      {"poking out", [](Scene& s) { s.c->Rect().SetAnchoredPosition({70, 0}); }, {"C"}},
      {"clipped by a parent", [](Scene& s) {
         s.b->Object().AddComponent<RectClip>();
         s.c->Rect().SetAnchoredPosition({70, 0});
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.change(s);
    // The test point depends on the row's name. Renaming one of these two rows, or adding another
    // that moves C, means changing this line as well.
    const bool moved = std::string(c.name) == "poking out" || std::string(c.name) == "clipped by a parent";
    // The moved C spans x 170..230, so x 185 is inside it but beyond B, which ends at 180, and A,
    // which ends at 150.
    const Vec2 p = moved ? Vec2(185, 130) : Vec2(125, 125);
    EXPECT_EQ(HitNames(s.ui.fx.Rt(), p), c.expected);
  }
}

TEST(UiRayCast, HigherSortingOrderCanvasIsOnTop) {
  UiFixture ui;
  CreateImage(ui.Root(), "Low", RectDesc::Stretch());
  Canvas& top = CreateCanvas(ui.fx.Rt(), "Top", {.sortingOrder = 5});
  top.settings.scaleMode = ScaleMode::ConstantPixelSize;
  top.Refresh();
  CreateImage(top.Object(), "High", RectDesc::At({0, 0}, {0, 0}, {50, 50}));
  EXPECT_EQ(HitNames(ui.fx.Rt(), {10, 10}), (Names{"High", "Low"}));
  // Both images cover the point, so the order alone decides. The new value counts at the next ray
  // cast, with no Refresh in between.
  top.settings.sortingOrder = -1;
  EXPECT_EQ(HitNames(ui.fx.Rt(), {10, 10}), (Names{"Low", "High"}));
}

TEST(UiRayCast, RotatedAndScaledRectanglesHitByTheirShape) {
  UiFixture ui;
  Image& img = CreateImage(ui.Root(), "R", RectDesc::At({0, 0}, {200, 200}, {100, 20}));
  img.Rect().SetPivot({0.5f, 0.5f});
  // The image is now centred on (200, 200). Turned by 90 degrees it spans x 190..210 and y
  // 150..250, so (245, 200), which the unrotated shape would cover, must miss.
  img.Rect().SetAnchoredPosition({200, 200});
  img.Transform().SetLocalEulerAngles({0, 0, 90});
  EXPECT_TRUE(IsOverUi(ui.fx.Rt(), {200, 245})) << "along the rotated long side";
  EXPECT_FALSE(IsOverUi(ui.fx.Rt(), {245, 200}));
  // A zero scale has no inverse, so the screen point cannot be mapped into the rectangle; the
  // result has to be a miss, even at the centre.
  img.Transform().SetLocalScale({0, 0, 1});
  EXPECT_FALSE(IsOverUi(ui.fx.Rt(), {200, 200})) << "a zero scale hits nothing";
}

}  // namespace
}  // namespace engine::ui
