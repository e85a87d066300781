/*
 * Builds ready-wired UI objects from code: each Create function makes a scene object with a
 * RectNode, adds the components on top and returns a reference to the main one. Larger builders
 * stand on smaller ones: a button is an image with a text child, a scroll list is a clipped image
 * around a content rectangle with a linear layout. Settings are written straight into the
 * components, so a builder calls Refresh, SetIsOn or UpdateLayout itself where derived state must
 * follow. BuildUiSandbox combines them into one demo screen and returns Ref handles to its main
 * parts.
 */
#include "engine/ui/builders.h"

#include <cmath>

#include "engine/ui/event_system.h"
#include "engine/ui/group.h"
#include "engine/ui/layout.h"

namespace engine::ui {

Canvas& CreateCanvas(Runtime& runtime, std::string name, const CanvasDesc& desc) {
  SceneObject& o = runtime.CreateObject(std::move(name));
  o.AddComponent<RectNode>();
  Canvas& c = o.AddComponent<Canvas>();
  c.settings.referenceResolution = desc.referenceResolution;
  c.settings.matchWidthOrHeight = desc.matchWidthOrHeight;
  c.settings.sortingOrder = desc.sortingOrder;
  // Scale and size are derived from the settings above, so this has to come after them. A later
  // change to those settings shows at the next Refresh or UpdateLayout.
  c.Refresh();
  if (desc.rayCaster) o.AddComponent<CanvasRayCaster>();
  return c;
}

RectNode& CreateRect(SceneObject& parent, std::string name, const RectDesc& d) {
  SceneObject& o = parent.GetRuntime().CreateObject(std::move(name), &parent.Transform());
  RectNode& r = o.AddComponent<RectNode>();
  // The node is already live, so the setters are used rather than plain writes to settings. The
  // position comes last because it is measured from the anchors and pivot set before it.
  r.SetAnchors(d.anchorMin, d.anchorMax);
  r.SetPivot(d.pivot);
  r.SetSizeOffset(d.size);
  r.SetAnchoredPosition(d.position);
  return r;
}

Image& CreateImage(SceneObject& parent, std::string name, const RectDesc& desc, const Color& color) {
  RectNode& r = CreateRect(parent, std::move(name), desc);
  Image& img = r.Object().AddComponent<Image>();
  img.settings.color = color;
  return img;
}

Text& CreateText(SceneObject& parent, std::string name, const RectDesc& desc, std::string text, float fontSize,
                 const Color& color) {
  RectNode& r = CreateRect(parent, std::move(name), desc);
  Text& t = r.Object().AddComponent<Text>();
  t.settings.text = std::move(text);
  t.settings.fontSize = fontSize;
  t.settings.color = color;
  // Ray casts pass through the text, so a press on a label reaches the graphic behind it, such as
  // a button's background.
  t.settings.rayCastTarget = false;
  return t;
}

Button& CreateButton(SceneObject& parent, std::string name, const RectDesc& desc, std::string label,
                     const Color& color, std::function<void()> onClick) {
  Image& bg = CreateImage(parent, std::move(name), desc, color);
  Button& b = bg.Object().AddComponent<Button>();
  b.settings.targetGraphic = bg.HandleAs<Graphic>();
  // The font size is 0.4 of desc.size.y, so 140 gives 56. This takes size.y as the real height,
  // which holds only when both vertical anchors are equal; with stretched anchors it is just an
  // offset to the parent's height.
  Text& t = CreateText(bg.Object(), "Label", RectDesc::Stretch(8.0f), std::move(label), desc.size.y * 0.4f, Color::White());
  t.settings.horizontalAlign = HorizontalAlign::Center;
  t.settings.verticalAlign = VerticalAlign::Middle;
  // An empty std::function throws when called, so it is not added as a listener. Callers may leave
  // it out and add their own to onClick later.
  if (onClick) b.onClick.AddListener(std::move(onClick));
  return b;
}

Toggle& CreateToggle(SceneObject& parent, std::string name, const RectDesc& desc, std::string label, bool isOn) {
  RectNode& root = CreateRect(parent, std::move(name), desc);
  // The row's height sets all proportions of the box, check mark and label. As in CreateButton,
  // desc.size.y must be a real height, not an offset from stretched anchors.
  const float side = desc.size.y;
  Image& box = CreateImage(root.Object(), "Box", RectDesc::At({0.0f, 0.5f}, {0.0f, 0.0f}, Vec2(side)), Color(0.93f, 0.93f, 0.95f));
  Image& check = CreateImage(box.Object(), "Check", RectDesc::Stretch(side * 0.2f), Color(0.30f, 0.72f, 0.62f));
  check.settings.rayCastTarget = false;
  // Stretched over the row, then narrowed by 1.2 sides and shifted right by 0.6, which moves only
  // the left edge. With a row of 640 by 90 the label is 532 wide and runs from 108 to 640, leaving
  // the first 90 to the box and a gap of 18.
  Text& t = CreateText(root.Object(), "Label", {Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(side * 0.6f, 0.0f), Vec2(-side * 1.2f, 0.0f)},
                       std::move(label), side * 0.5f, Color(0.2f, 0.2f, 0.25f));
  t.settings.verticalAlign = VerticalAlign::Middle;
  // The whole row is the touch target: a transparent image under the box and the label.
  Image& hit = root.Object().AddComponent<Image>();
  hit.settings.color = Color::Clear();
  Toggle& toggle = root.Object().AddComponent<Toggle>();
  // Set explicitly because Selectable::Target would otherwise fall back to the graphic on the
  // toggle's own object, the transparent image, and no tint would be seen.
  toggle.settings.targetGraphic = box.HandleAs<Graphic>();
  toggle.settings.checkGraphic = check.HandleAs<Graphic>();
  // Brings the check mark in line with isOn without notifying; SetIsOn shows or hides it even when
  // the value stays the same.
  toggle.SetIsOn(isOn, false);
  return toggle;
}

ScrollList& CreateScrollList(SceneObject& parent, std::string name, const RectDesc& desc, Axis axis, float spacing) {
  Image& view = CreateImage(parent, std::move(name), desc, Color(1.0f, 1.0f, 1.0f, 0.35f));
  view.Object().AddComponent<RectClip>();
  const bool vertical = axis == Axis::Vertical;
  // Content starts at the viewport's top (or left) edge and spans its width (or height).
  RectNode& content = CreateRect(view.Object(), "Content",
                                 vertical ? RectDesc{{0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, Vec2(0.0f), Vec2(0.0f)}
                                          : RectDesc{{0.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}, Vec2(0.0f), Vec2(0.0f)});
  // Both layout classes derive from LinearLayout, so the shared settings below are written once
  // through the base pointer.
  LinearLayout* layout = nullptr;
  if (vertical) layout = &content.Object().AddComponent<VerticalLayout>();
  else layout = &content.Object().AddComponent<HorizontalLayout>();
  layout->settings.spacing = spacing;
  // The content starts with no length along the scroll axis. The layout pass grows it to fit its
  // entries, and the distance the list can scroll follows from that length.
  layout->settings.fitContent = true;
  // Entries take the content's inner size across the axis, so they can be created with a width (or
  // height) of 0.
  layout->settings.controlChildCrossSize = true;
  ScrollList& list = view.Object().AddComponent<ScrollList>();
  list.settings.content = content.HandleAs<RectNode>();
  list.settings.axis = axis;
  return list;
}

UiSandbox BuildUiSandbox(Runtime& runtime) {
  UiEventSystem::Install(runtime);
  UiSandbox s;
  Canvas& canvas = CreateCanvas(runtime, "UiSandbox");
  s.canvas = canvas.HandleAs<Canvas>();
  SceneObject& root = canvas.Object();
  CreateImage(root, "Backdrop", RectDesc::Stretch(), Color(0.80f, 0.90f, 0.93f));

  Image& panel = CreateImage(root, "Panel", {{0.08f, 0.12f}, {0.92f, 0.88f}, Vec2(0.5f), Vec2(0.0f), Vec2(0.0f)},
                             Color(0.99f, 0.97f, 0.93f));
  panel.Object().AddComponent<GroupOpacity>();
  SceneObject& p = panel.Object();
  Text& title = CreateText(p, "Title", {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, -40.0f}, {-80.0f, 110.0f}},
                           "UI sandbox", 72.0f, Color(0.25f, 0.25f, 0.32f));
  title.settings.horizontalAlign = HorizontalAlign::Center;
  s.title = title.HandleAs<Text>();

  CreateImage(p, "BarBack", RectDesc::At({0.5f, 1.0f}, {0.0f, -220.0f}, {700.0f, 56.0f}), Color(0.86f, 0.84f, 0.80f));
  // Has the same rectangle as BarBack, so the two must be moved and resized together.
  Image& bar = CreateImage(p, "Bar", RectDesc::At({0.5f, 1.0f}, {0.0f, -220.0f}, {700.0f, 56.0f}), Color(0.36f, 0.74f, 0.66f));
  bar.settings.type = ImageType::Filled;
  bar.settings.fillMethod = FillMethod::Horizontal;
  bar.settings.fillAmount = 0.5f;
  bar.settings.rayCastTarget = false;
  s.fillBar = bar.HandleAs<Image>();
  Image& radial = CreateImage(p, "Radial", RectDesc::At({0.5f, 1.0f}, {0.0f, -300.0f}, {240.0f, 240.0f}), Color(0.98f, 0.70f, 0.45f));
  radial.settings.type = ImageType::Filled;
  radial.settings.fillMethod = FillMethod::Radial360;
  radial.settings.fillOrigin = FillOrigin::Top;
  radial.settings.fillAmount = 0.5f;
  radial.settings.rayCastTarget = false;
  s.radial = radial.HandleAs<Image>();

  Text& status = CreateText(p, "Status", RectDesc::At({0.5f, 1.0f}, {0.0f, -560.0f}, {700.0f, 60.0f}), "Fill 50%", 44.0f,
                            Color(0.3f, 0.3f, 0.36f));
  status.settings.horizontalAlign = HorizontalAlign::Center;
  s.status = status.HandleAs<Text>();

  // The listeners hold Refs, not pointers, and look the components up on each call, so they do
  // nothing once a target is gone.
  Ref<Image> barRef = s.fillBar, radialRef = s.radial;
  Ref<Text> statusRef = s.status;
  auto step = [barRef, radialRef, statusRef](float delta) {
    Image* b = barRef.Get();
    Image* r = radialRef.Get();
    Text* t = statusRef.Get();
    if (b == nullptr || r == nullptr || t == nullptr) return;
    // Snaps to whole tenths so that repeated steps do not pile up float error, then clamps. From
    // 0.5 a step of 0.1 gives round(6.0) / 10 = 0.6 and the text "Fill 60%"; from 1.0 it gives
    // 1.1, clamped back to 1.0.
    const float f = math::Clamp01(std::round((b->settings.fillAmount + delta) * 10.0f) / 10.0f);
    b->settings.fillAmount = f;
    r->settings.fillAmount = f;
    t->settings.text = "Fill " + std::to_string(static_cast<int>(std::lround(f * 100.0f))) + "%";
  };
  s.less = CreateButton(p, "Less", RectDesc::At({0.5f, 1.0f}, {-190.0f, -660.0f}, {320.0f, 140.0f}), "Less",
                        Color(0.55f, 0.62f, 0.85f), [step] { step(-0.1f); })
               .HandleAs<Button>();
  s.more = CreateButton(p, "More", RectDesc::At({0.5f, 1.0f}, {190.0f, -660.0f}, {320.0f, 140.0f}), "More",
                        Color(0.95f, 0.55f, 0.55f), [step] { step(0.1f); })
               .HandleAs<Button>();

  // Creation does not notify, so the bar's initial colour has to equal the listener's colour for
  // the on state below.
  Toggle& toggle = CreateToggle(p, "Warm", RectDesc::At({0.5f, 1.0f}, {0.0f, -840.0f}, {640.0f, 90.0f}), "Warm colour ON", true);
  toggle.onValueChanged.AddListener([barRef](bool on) {
    if (Image* b = barRef.Get()) b->settings.color = on ? Color(0.36f, 0.74f, 0.66f) : Color(0.45f, 0.55f, 0.85f);
  });
  s.toggle = toggle.HandleAs<Toggle>();

  ScrollList& list = CreateScrollList(p, "List", {{0.1f, 0.04f}, {0.9f, 0.04f}, {0.5f, 0.0f}, Vec2(0.0f), {0.0f, 380.0f}});
  // The content rectangle is the first child CreateScrollList gives the viewport; a child put
  // before it there would break this lookup.
  SceneObject& content = list.Transform().GetChild(0)->Object();
  for (int i = 1; i <= 12; ++i) {
    const float hue = static_cast<float>(i) / 12.0f;
    // Width 0 and position 0 are placeholders that the content's layout replaces. Twelve entries
    // of height 100 need 1200 before spacing, against a viewport of 380, so the list has something
    // to scroll.
    Button& b = CreateButton(content, "Entry" + std::to_string(i), RectDesc::At({0.0f, 1.0f}, Vec2(0.0f), {0.0f, 100.0f}),
                             "Entry " + std::to_string(i), Color(0.5f + 0.4f * hue, 0.65f, 0.9f - 0.4f * hue));
    Ref<Text> st = s.status;
    // i is captured by value, so each entry reports its own number. The message replaces the fill
    // text until Less or More is clicked again.
    b.onClick.AddListener([st, i] {
      if (Text* t = st.Get()) t->settings.text = "Picked entry " + std::to_string(i);
    });
  }
  s.list = list.HandleAs<ScrollList>();
  // Arranges the entries and fits the content now, so the caller receives a screen that is already
  // laid out.
  canvas.UpdateLayout();
  return s;
}

}  // namespace engine::ui
