/*
 * Builds a fixed set of low-poly models entirely from code, chosen by a text key. BuildItemModel
 * scans a table for the key and calls the matching builder function, which makes a new model on
 * each call; nothing is cached between calls. A builder shapes geometry in an ItemMeshBuilder,
 * freezes it with Finish and hands it to a ModelWriter, which collects the parts and gives up the
 * result through Take. Part 0 is the root and other parts name their parent by index, so the root
 * has to be written first. The front of a model faces -z, and heights are worked out by hand so
 * that stacked shapes meet.
 */
#include "game/content/item_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "game/content/item_meshes.h"

namespace Tessarin::Miniva::Content {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using Mesh = engine::gfx::Mesh;
using Surf = ItemSurface;
constexpr float kPi = engine::math::kPi;

// Authored colours (sRGB). Parts inside a colour region are near white, so the tint or the
// base colour shows as chosen; the rest keep their own pastel.
constexpr Color kRegionWhite{0.97f, 0.96f, 0.95f};
constexpr Color kMarble{0.96f, 0.94f, 0.90f};
constexpr Color kMarbleShade{0.89f, 0.87f, 0.83f};
constexpr Color kCream{0.99f, 0.95f, 0.88f};
constexpr Color kWood{0.80f, 0.60f, 0.42f};
constexpr Color kWoodLight{0.88f, 0.71f, 0.52f};
constexpr Color kWoodDark{0.56f, 0.39f, 0.29f};
constexpr Color kSand{0.96f, 0.85f, 0.64f};
constexpr Color kSandLight{0.99f, 0.91f, 0.73f};
constexpr Color kSandDark{0.89f, 0.75f, 0.54f};
constexpr Color kGold{0.99f, 0.81f, 0.38f};
constexpr Color kLeaf{0.56f, 0.79f, 0.47f};
constexpr Color kLeafDark{0.42f, 0.67f, 0.40f};
constexpr Color kSkin{1.0f, 0.86f, 0.75f};
constexpr Color kHair{0.47f, 0.33f, 0.26f};
constexpr Color kGlass{0.72f, 0.88f, 0.97f};
constexpr Color kTyre{0.33f, 0.33f, 0.38f};
constexpr Color kSteel{0.86f, 0.87f, 0.90f};
constexpr Color kIron{0.40f, 0.41f, 0.47f};
constexpr Color kBrick{0.88f, 0.55f, 0.47f};
constexpr Color kLapis{0.42f, 0.58f, 0.89f};
constexpr Color kYellow{0.99f, 0.84f, 0.40f};
constexpr Color kSky{0.58f, 0.76f, 0.94f};
constexpr Color kReed{0.87f, 0.80f, 0.52f};
constexpr Color kReedBand{0.70f, 0.58f, 0.36f};
constexpr Color kStone{0.82f, 0.80f, 0.78f};
constexpr Color kInk{0.30f, 0.24f, 0.24f};
constexpr Color kPink{0.98f, 0.68f, 0.76f};

// The mesh is frozen here: shapes added to the builder afterwards do not reach it, so Finish comes
// after the last shape. Shared ownership of a const mesh lets several parts point at one copy, as
// the car's wheels do.
std::shared_ptr<const Mesh> Finish(const ItemMeshBuilder& b, std::string name) {
  return std::make_shared<const Mesh>(b.Build(std::move(name)));
}

// A lathe profile from (radius, height) pairs of one colour and region; the points listed in
// creases (by index) are hard edges.
std::vector<ProfilePoint> Profile(std::initializer_list<Vec2> points, const Color& color, ColorRegion region,
                                  std::initializer_list<int> creases = {}) {
  std::vector<ProfilePoint> out;
  for (const Vec2& p : points) out.push_back({.radius = p.x, .height = p.y, .color = color, .region = region});
  // The index is not range checked, so each crease must be below the number of points given.
  for (int c : creases) out[static_cast<std::size_t>(c)].crease = true;
  return out;
}

// A cylinder from y0 to y1 with flat caps.
void Cylinder(ItemMeshBuilder& b, float radius, float y0, float y1, const Color& color, ColorRegion region, int sides,
              bool smooth = true) {
  // The outline runs from the axis out along the bottom, up the side and back to the axis, which
  // closes both ends. Creases at points 1 and 2, the two rims, keep the caps flat when the side is
  // smooth shaded.
  const auto p = Profile({{0.0f, y0}, {radius, y0}, {radius, y1}, {0.0f, y1}}, color, region, {1, 2});
  b.Lathe(p, sides, smooth);
}

// Shapes placed through a transform, restoring the builder's afterwards.
template <class Fn>
void With(ItemMeshBuilder& b, const engine::Mat4& transform, Fn&& fn) {
  // The new transform is multiplied on the right, so it acts inside whatever transform is already
  // set and nested calls compose. That is how Column, which knows nothing of its place, can be set
  // down at many spots in the temple.
  const engine::Mat4 saved = b.Transform();
  b.SetTransform(saved * transform);
  fn();
  b.SetTransform(saved);
}

// Collects the parts of one model in order. Call Root first, then Part and Snap in any order as
// long as a parent exists before its children, and Take last.
class ModelWriter {
 public:
  explicit ModelWriter(std::string_view key) { model_.key = std::string(key); }

  // Inserting at the front makes the root index 0 whatever was there before, but it also shifts
  // every existing part by one without touching the stored parent indices. Calling it before any
  // Part keeps those indices right.
  int Root(std::shared_ptr<const Mesh> mesh, std::vector<Surf> surfaces) {
    model_.parts.insert(model_.parts.begin(),
                        ItemPart{.name = model_.key, .parent = -1, .mesh = std::move(mesh), .surfaces = std::move(surfaces)});
    return 0;
  }
  // Returns the index of the new part, to be passed as the parent of later ones. Parts are only
  // appended after Root, so an index once returned stays valid.
  int Part(std::string name, int parent, const Vec3& position, std::shared_ptr<const Mesh> mesh,
           std::vector<Surf> surfaces, const Vec3& euler = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    model_.parts.push_back(ItemPart{.name = std::move(name), .parent = parent, .position = position, .eulerAngles = euler,
                                    .scale = scale, .mesh = std::move(mesh), .surfaces = std::move(surfaces)});
    return static_cast<int>(model_.parts.size() - 1);
  }
  // A snap point is an ordinary part with no mesh and no surfaces, just a named position and
  // heading. Names need not be unique: the temple, the bench and others add the same node name
  // twice.
  void Snap(std::string_view node, int parent, const Vec3& position, float yaw = 0.0f) {
    Part(std::string(node), parent, position, nullptr, {}, Vec3(0.0f, yaw, 0.0f));
  }
  void SnapTo(std::vector<std::string> tags) { model_.snapTo = std::move(tags); }
  // Moves the model out, so the writer must not be used afterwards.
  ItemModel Take() { return std::move(model_); }

 private:
  ItemModel model_;
};

// --- people -------------------------------------------------------------------------------

constexpr float kHeadRadius = 0.1f;
// Centre of the head above the ground. The head reaches down to 0.355 - 0.1 = 0.255, below the
// body's top at 0.278, so the two overlap and show no gap at the neck. Keep that overlap when
// changing either constant or the body profile.
constexpr float kHeadHeight = 0.355f;

// The body of a capsule person: a rounded bean in the clothes (tint) region, stubby arms,
// hands in the base colour (the skin), small shoes.
void PersonBody(ItemMeshBuilder& b) {
  // The first and last points lie on the axis, which closes the shape. The crease at point 1 gives
  // the flat sole a hard edge; the other points blend into a smooth curve, widest at 0.119.
  const auto body = Profile({{0.0f, 0.0f},
                             {0.075f, 0.0f},
                             {0.104f, 0.022f},
                             {0.118f, 0.07f},
                             {0.119f, 0.16f},
                             {0.106f, 0.228f},
                             {0.076f, 0.264f},
                             {0.0f, 0.278f}},
                            kRegionWhite, kTintRegion, {1});
  b.Lathe(body, 18, true);
  // Multiplying both the x position and the roll angle by the side mirrors the limbs, so one set
  // of numbers serves left and right.
  for (float side : {-1.0f, 1.0f}) {
    // A unit sphere scaled to half-extents of 0.034, 0.075 and 0.036 makes an ellipsoid, since
    // Sphere itself takes a single radius.
    With(b, Place({side * 0.122f, 0.165f, 0.0f}, {0.0f, 0.0f, side * 16.0f}, {0.034f, 0.075f, 0.036f}),
         [&] { b.Sphere(Vec3(0.0f), 1.0f, kRegionWhite, kTintRegion, 10, 6); });
    b.Sphere({side * 0.142f, 0.095f, 0.0f}, 0.028f, kSkin, kBaseRegion, 8, 5);
    With(b, Place({side * 0.048f, 0.012f, -0.045f}, {}, {0.042f, 0.022f, 0.058f}),
         [&] { b.Sphere(Vec3(0.0f), 1.0f, kInk, kFixedRegion, 10, 5); });
  }
}

// The head: a sphere in the skin (base) region; accessories are added by the caller.
void PersonHead(ItemMeshBuilder& b) { b.Sphere(Vec3(0.0f), kHeadRadius, kSkin, kBaseRegion, 18, 10); }

// A cap over the top of the head from `fromDegrees` above its equator, slightly larger.
void HeadCap(ItemMeshBuilder& b, float fromDegrees, float scale, const Color& color, ColorRegion region,
             const Vec3& offset = Vec3(0.0f)) {
  // The profile follows an arc from fromDegrees up to the pole in six equal steps. With 30 degrees
  // and scale 1.05 the radius is 0.105, so the rim lies 0.0525 above the head's centre with a
  // radius of about 0.091. The underside stays open, as the head fills it.
  std::vector<ProfilePoint> cap;
  const float r = kHeadRadius * scale;
  const int steps = 6;
  for (int i = 0; i <= steps; ++i) {
    const float a = (fromDegrees + (90.0f - fromDegrees) * static_cast<float>(i) / steps) * engine::math::kDeg2Rad;
    // The cosine of 90 degrees is not exactly zero in floating point, so the last radius is set to
    // zero outright to close the cap at a single point.
    cap.push_back({.radius = i == steps ? 0.0f : r * std::cos(a), .height = r * std::sin(a), .color = color, .region = region});
  }
  With(b, glm::translate(engine::Mat4(1.0f), offset), [&] { b.Lathe(cap, 18, true); });
}

// The shared frame of the three people. Each callback adds its extras to a mesh that already holds
// the plain body or head, before that mesh is finished. Body extras are in root coordinates, head
// extras are relative to the head's centre and belong to the head part.
ItemModel Person(std::string_view key, std::vector<std::string> snapTo, const std::function<void(ItemMeshBuilder&)>& body,
                 const std::function<void(ItemMeshBuilder&)>& head) {
  ModelWriter w(key);
  ItemMeshBuilder bodyMesh;
  PersonBody(bodyMesh);
  body(bodyMesh);
  // Only one surface is listed for the body, and likewise for the head, so the callbacks have to
  // stay in the first sub-mesh; extras put in another would have no surface of their own.
  w.Root(Finish(bodyMesh, std::string(key)), {Surf::Matte});
  ItemMeshBuilder headMesh;
  PersonHead(headMesh);
  head(headMesh);
  const int headPart = w.Part(std::string(kHeadNode), 0, {0.0f, kHeadHeight, 0.0f}, Finish(headMesh, "Head"), {Surf::Matte});
  // The face is a child of the head at zero offset and is built with the same radius, so it fits
  // the skin sphere and follows the head when that part turns.
  w.Part(std::string(kFaceNode), headPart, Vec3(0.0f), std::make_shared<const Mesh>(BuildFaceMesh(kHeadRadius)),
         {Surf::Face});
  w.SnapTo(std::move(snapTo));
  return w.Take();
}

ItemModel RomanCitizen() {
  return Person(
      "RomanCitizen", {"Sit", "Stand"},
      [](ItemMeshBuilder& b) {
        // The toga's drape: a cream band over one shoulder.
        With(b, Place({0.0f, 0.16f, 0.0f}, {0.0f, 0.0f, 32.0f}), [&] { b.Torus(0.0f, 0.112f, 0.022f, kCream, kFixedRegion, 20, 8); });
      },
      [](ItemMeshBuilder& b) {
        // The offset pushes the hair slightly up and back, away from the face at -z.
        HeadCap(b, 30.0f, 1.05f, kHair, kFixedRegion, {0.0f, 0.004f, 0.012f});
        With(b, Place({0.0f, 0.058f, 0.004f}, {-8.0f, 0.0f, 0.0f}), [&] { b.Torus(0.0f, 0.088f, 0.016f, kLeaf, kFixedRegion, 18, 6); });
        for (int i = 0; i < 8; ++i) {
          // The half step spreads the leaves evenly about the front. For i = 5 and 6 the angles
          // are 247.5 and 292.5 degrees with a sine of -0.92, so those two are skipped and six
          // remain. The lighter ring beneath them still runs the whole way round.
          const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / 8.0f;
          if (std::sin(a) < -0.6f) continue;  // the front of the wreath stays open
          b.Sphere({0.094f * std::cos(a), 0.068f, 0.094f * std::sin(a)}, 0.019f, kLeafDark, kFixedRegion, 6, 4);
        }
      });
}

ItemModel CityKid() {
  return Person(
      "CityKid", {"Sit", "Stand"},
      [](ItemMeshBuilder& b) {
        // The pack sits at +z, behind the child. Its inner face is at 0.11 - 0.0375 = 0.0725, well
        // inside the body's radius of about 0.119, so it looks attached rather than floating.
        b.RoundedBox({0.0f, 0.17f, 0.11f}, {0.15f, 0.15f, 0.075f}, 0.03f, kSky, kFixedRegion);
        b.RoundedBox({0.0f, 0.205f, 0.152f}, {0.1f, 0.05f, 0.02f}, 0.008f, kYellow, kFixedRegion);
      },
      [](ItemMeshBuilder& b) {
        HeadCap(b, 28.0f, 1.06f, kYellow, kFixedRegion);
        With(b, Place({0.0f, 0.05f, -0.098f}, {-12.0f, 0.0f, 0.0f}),
             [&] { b.RoundedBox(Vec3(0.0f), {0.13f, 0.014f, 0.08f}, 0.006f, kYellow, kFixedRegion); });
        b.Sphere({0.0f, 0.108f, 0.0f}, 0.016f, kPink, kFixedRegion, 8, 5);
      });
}

// Lists only the Stand tag, while the other two people can also take Sit.
ItemModel EgyptPharaoh() {
  return Person(
      "EgyptPharaoh", {"Stand"},
      [](ItemMeshBuilder& b) {
        b.Torus(0.262f, 0.082f, 0.03f, kGold, kFixedRegion, 20, 8);
        b.Torus(0.236f, 0.1f, 0.016f, kLapis, kFixedRegion, 20, 6);
        b.Torus(0.11f, 0.118f, 0.012f, kGold, kFixedRegion, 20, 6);
      },
      [](ItemMeshBuilder& b) {
        // The striped head cloth: bands of gold and lapis over the crown, lappets by the face.
        std::vector<ProfilePoint> cap;
        // HeadCap takes a single colour, so this cap builds its own profile. The angle climbs from
        // 26 to 90 degrees in steps of 8, and the colour alternates from point to point, starting
        // and ending with gold.
        const float r = kHeadRadius * 1.07f;
        const int steps = 8;
        for (int i = 0; i <= steps; ++i) {
          const float a = (26.0f + 64.0f * static_cast<float>(i) / steps) * engine::math::kDeg2Rad;
          cap.push_back({.radius = i == steps ? 0.0f : r * std::cos(a), .height = r * std::sin(a),
                         .color = i % 2 == 0 ? kGold : kLapis, .region = kFixedRegion, .crease = true});
        }
        b.Lathe(cap, 18, true);
        for (float side : {-1.0f, 1.0f}) {
          // Each band is 0.045 tall and placed 0.045 below the one before, so the three boxes meet
          // exactly. Change the step and the height together.
          for (int band = 0; band < 3; ++band)
            b.RoundedBox({side * 0.1f, -0.02f - 0.045f * static_cast<float>(band), 0.004f}, {0.05f, 0.045f, 0.06f}, 0.012f,
                         band % 2 == 0 ? kGold : kLapis, kFixedRegion);
        }
        b.RoundedBox({0.0f, -0.005f, 0.08f}, {0.16f, 0.16f, 0.05f}, 0.02f, kLapis, kFixedRegion);
        b.RoundedBox({0.0f, -0.125f, -0.045f}, {0.026f, 0.06f, 0.026f}, 0.01f, kGold, kFixedRegion);
      });
}

// --- Roman --------------------------------------------------------------------------------

// A marble column from y0 to y0 + height: plinth, moulded base, faceted shaft, capital.
void Column(ItemMeshBuilder& b, float y0, float height, float radius, const Color& color, ColorRegion region, int sides) {
  // Heights scale with the column's height and widths with its radius, so one routine serves both
  // the single column and the temple's thin ones. At height 0.9 and radius 0.088 the plinth is
  // 0.054 tall and about 0.255 wide.
  const float plinth = 0.06f * height;
  b.RoundedBox({0.0f, y0 + 0.5f * plinth, 0.0f}, {2.9f * radius, plinth, 2.9f * radius}, 0.15f * radius, color, region);
  // The ring is raised by its own tube radius, so it rests on the plinth. It reaches 1.3 radii
  // from the axis, inside the plinth's half-width of 1.45.
  b.Torus(y0 + plinth + 0.2f * radius, 1.1f * radius, 0.2f * radius, color, region, 16, 6);
  // The shaft needs no end caps: it starts on the plinth's top and stops at 0.95 of the height,
  // exactly where the slab above begins. It narrows to 0.87 of the radius, then flares to 1.25
  // under the slab, with the creases keeping those turns sharp.
  const auto shaft = Profile({{radius, y0 + plinth},
                              {radius, y0 + plinth + 0.4f * radius},
                              {0.87f * radius, y0 + 0.9f * height},
                              {1.25f * radius, y0 + 0.94f * height},
                              {1.25f * radius, y0 + 0.95f * height}},
                             color, region, {1, 2, 3});
  b.Lathe(shaft, sides, false);
  const float abacus = 0.05f * height;
  b.RoundedBox({0.0f, y0 + height - 0.5f * abacus, 0.0f}, {2.9f * radius, abacus, 2.9f * radius}, 0.12f * radius, color,
               region);
}

ItemModel RomanColumn() {
  ModelWriter w("RomanColumn");
  ItemMeshBuilder b;
  Column(b, 0.0f, 0.9f, 0.088f, kMarble, kBaseRegion, 14);
  w.Root(Finish(b, "RomanColumn"), {Surf::Matte});
  return w.Take();
}

ItemModel RomanPodium() {
  ModelWriter w("RomanPodium");
  ItemMeshBuilder b;
  // Each step is 0.08 tall with its centre at 0.04, 0.12 and 0.20, so the top surface ends up at
  // 0.24, the height of the standing spot below.
  const float widths[] = {0.92f, 0.82f, 0.72f};
  for (int i = 0; i < 3; ++i)
    b.RoundedBox({0.0f, 0.04f + 0.08f * static_cast<float>(i), 0.0f}, {widths[i], 0.08f, widths[i]}, 0.018f,
                 i == 1 ? kMarbleShade : kMarble, kBaseRegion);
  // Laurel garlands on the front of the top step.
  for (int i = 0; i < 3; ++i)
    b.Sphere({-0.2f + 0.2f * static_cast<float>(i), 0.2f, -0.365f}, 0.024f, kLeaf, kFixedRegion, 8, 5);
  w.Root(Finish(b, "RomanPodium"), {Surf::Matte});
  w.Snap(kSnapStandNode, 0, {0.0f, 0.24f, 0.0f});
  return w.Take();
}

ItemModel RomanTemple() {
  ModelWriter w("RomanTemple");
  ItemMeshBuilder b;
  // Three steps all round, then the floor at 0.18.
  for (int i = 0; i < 3; ++i) {
    // Heights in this model form a chain: the steps end at 0.18, columns 0.7 tall reach 0.88, the
    // slab on them spans 0.88 to 0.96, and the roof part is placed at 0.96. A change to one link
    // has to be carried through to those above it.
    const float f = static_cast<float>(i);
    b.RoundedBox({0.0f, 0.03f + 0.06f * f, 0.0f}, {1.42f - 0.1f * f, 0.06f, 1.82f - 0.1f * f}, 0.012f,
                 i == 1 ? kMarbleShade : kMarble, kBaseRegion);
  }
  b.RoundedBox({0.0f, 0.52f, 0.12f}, {0.72f, 0.68f, 1.0f}, 0.02f, kCream, kBaseRegion);
  b.RoundedBox({0.0f, 0.39f, -0.385f}, {0.22f, 0.42f, 0.04f}, 0.02f, kWoodDark, kFixedRegion);
  const float xs[] = {-0.5f, -0.17f, 0.17f, 0.5f};
  for (float z : {-0.7f, 0.7f})
    for (float x : xs) With(b, glm::translate(engine::Mat4(1.0f), Vec3(x, 0.0f, z)), [&] { Column(b, 0.18f, 0.7f, 0.052f, kMarble, kBaseRegion, 10); });
  // The rows at z = -0.7 and 0.7 already include the corners, so the sides add only the two
  // columns between. At a third of 0.7 either way the gaps along the side are equal, about 0.467.
  // Twelve columns stand in all.
  for (float z : {-0.233f, 0.233f})
    for (float x : {-0.5f, 0.5f})
      With(b, glm::translate(engine::Mat4(1.0f), Vec3(x, 0.0f, z)), [&] { Column(b, 0.18f, 0.7f, 0.052f, kMarble, kBaseRegion, 10); });
  b.RoundedBox({0.0f, 0.92f, 0.0f}, {1.24f, 0.08f, 1.62f}, 0.015f, kMarble, kBaseRegion);
  w.Root(Finish(b, "RomanTemple"), {Surf::Matte});

  // The roof: a gabled prism in the tint region, a marble tympanum and gilded ends.
  ItemMeshBuilder roof;
  const Vec2 gable[] = {{-0.68f, 0.0f}, {0.68f, 0.0f}, {0.0f, 0.3f}};
  roof.Prism(gable, 1.7f, kRegionWhite, kTintRegion);
  const Vec2 tympanum[] = {{-0.5f, 0.035f}, {0.5f, 0.035f}, {0.0f, 0.25f}};
  // The roof prism is 1.7 deep, so its front lies at -0.85. The thin triangle reaches to -0.857
  // and so stands just proud of it instead of sharing its plane.
  With(roof, glm::translate(engine::Mat4(1.0f), Vec3(0.0f, 0.0f, -0.852f)), [&] { roof.Prism(tympanum, 0.01f, kMarble, kBaseRegion); });
  // Shapes added from here on go to sub-mesh 1, which takes the second entry of the surface list
  // passed with this part, Gloss. The setting holds until changed, so shapes have to be grouped by
  // surface.
  roof.SetSubMesh(1);
  for (float z : {-0.86f, 0.86f}) {
    roof.Sphere({0.0f, 0.32f, z}, 0.045f, kGold, kFixedRegion, 10, 6);
    for (float x : {-0.64f, 0.64f}) roof.Sphere({x, 0.035f, z}, 0.03f, kGold, kFixedRegion, 8, 5);
  }
  w.Part("Roof", 0, {0.0f, 0.96f, 0.0f}, Finish(roof, "RomanTempleRoof"), {Surf::Matte, Surf::Gloss});
  // The two spots lie between the outer pairs of front columns, on the top step just ahead of the
  // column row.
  for (float x : {-0.33f, 0.33f}) w.Snap(kSnapStandNode, 0, {x, 0.18f, -0.8f});
  return w.Take();
}

ItemModel RomanGalley() {
  ModelWriter w("RomanGalley");
  ItemMeshBuilder b;
  // The hull rises at bow and stern and narrows towards both; the origin is the waterline.
  const std::uint32_t hull = b.VertexCount();
  b.RoundedBox({0.0f, -0.01f, 0.0f}, {0.3f, 0.14f, 1.0f}, 0.06f, kWood, kFixedRegion, 3);
  b.RoundedBox({0.0f, 0.015f, 0.0f}, {0.306f, 0.026f, 0.94f}, 0.012f, kLapis, kFixedRegion);
  b.RoundedBox({0.0f, 0.066f, 0.0f}, {0.25f, 0.02f, 0.84f}, 0.008f, kWoodLight, kFixedRegion);
  for (float side : {-1.0f, 1.0f})
    b.RoundedBox({side * 0.135f, 0.075f, 0.0f}, {0.032f, 0.05f, 0.9f}, 0.014f, kWoodDark, kFixedRegion);
  for (float z : {-0.22f, 0.28f}) b.RoundedBox({0.0f, 0.09f, z}, {0.24f, 0.03f, 0.07f}, 0.01f, kWoodDark, kFixedRegion);
  // Stem and stern posts, curving up out of the hull's ends.
  b.RoundedBox({0.0f, 0.08f, -0.46f}, {0.06f, 0.2f, 0.09f}, 0.025f, kWood, kFixedRegion);
  With(b, Place({0.0f, 0.11f, 0.47f}, {25.0f, 0.0f, 0.0f}), [&] { b.RoundedBox(Vec3(0.0f), {0.07f, 0.26f, 0.08f}, 0.03f, kWood, kFixedRegion); });
  // Even powers of t bend bow and stern alike. Halfway out, t = 0.5, the width keeps 97 percent
  // and the rise is 0.0175; at t = 1 the width is halved and the rise is 0.16. The clamp limits
  // the bend for vertices past the hull's ends, which the stern post has.
  b.Deform(hull, [](Vec3 p) {
    const float t = std::clamp(p.z / 0.5f, -1.2f, 1.2f);
    p.x *= 1.0f - 0.5f * t * t * t * t;
    p.y += 0.04f * t * t + 0.12f * t * t * t * t;
    return p;
  });
  // The mast, yard, oars and the gold cone at the bow are added after the bend on purpose of
  // order: placed before it, they would be distorted along with the hull.
  Cylinder(b, 0.017f, 0.06f, 0.78f, kWoodDark, kFixedRegion, 8);
  b.RoundedBox({0.0f, 0.72f, -0.012f}, {0.54f, 0.022f, 0.022f}, 0.008f, kWoodDark, kFixedRegion);
  // Oars, four a side, dipping outwards.
  for (float side : {-1.0f, 1.0f})
    for (float z : {-0.28f, -0.1f, 0.08f, 0.26f})
      With(b, Place({side * 0.24f, 0.04f, z}, {0.0f, 0.0f, side * -18.0f}),
           [&] { b.RoundedBox(Vec3(0.0f), {0.34f, 0.016f, 0.026f}, 0.006f, kWoodLight, kFixedRegion); });
  // The cone is built along y, and the turn of -90 degrees about x lays it down to point forwards,
  // towards -z.
  With(b, Place({0.0f, 0.08f, -0.48f}, {-90.0f, 0.0f, 0.0f}),
       [&] { b.Lathe(Profile({{0.04f, 0.0f}, {0.0f, 0.1f}}, kGold, kFixedRegion), 8, false); });
  w.Root(Finish(b, "RomanGalley"), {Surf::Matte});

  // The sail billows forwards; it carries the tint.
  ItemMeshBuilder sail;
  const std::uint32_t first = sail.VertexCount();
  sail.RoundedBox({0.0f, 0.0f, 0.0f}, {0.5f, 0.42f, 0.014f}, 0.006f, kRegionWhite, kTintRegion, 1);
  // Here u and v run from -1 to 1 across the sail. The middle moves forward by the full 0.07, the
  // centre of the top and bottom edges by 0.049, and the side edges, where u is 1 or -1, stay in
  // place.
  sail.Deform(first, [](Vec3 p) {
    const float u = p.x / 0.25f, v = p.y / 0.21f;
    p.z -= 0.07f * (1.0f - u * u) * (1.0f - 0.3f * v * v);
    return p;
  });
  // The sail is 0.42 tall and centred at 0.49, so its top at 0.70 hangs just under the yard, whose
  // lower face is at 0.709.
  w.Part("Sail", 0, {0.0f, 0.49f, -0.03f}, Finish(sail, "RomanGalleySail"), {Surf::Matte});
  w.Snap(kSnapSitNode, 0, {0.0f, 0.105f, -0.22f});
  w.Snap(kSnapSitNode, 0, {0.0f, 0.11f, 0.28f});
  return w.Take();
}

// --- City ---------------------------------------------------------------------------------

ItemModel CityHouse() {
  ModelWriter w("CityHouse");
  ItemMeshBuilder b;
  b.RoundedBox({0.0f, 0.3f, 0.0f}, {0.8f, 0.6f, 0.66f}, 0.03f, kCream, kBaseRegion);
  b.RoundedBox({0.0f, 0.15f, -0.335f}, {0.18f, 0.3f, 0.03f}, 0.015f, kWoodDark, kFixedRegion);
  b.Sphere({0.055f, 0.15f, -0.355f}, 0.012f, kGold, kFixedRegion, 6, 4);
  b.RoundedBox({0.0f, 0.015f, -0.39f}, {0.28f, 0.03f, 0.1f}, 0.01f, kStone, kFixedRegion);
  b.RoundedBox({0.22f, 0.84f, 0.12f}, {0.1f, 0.24f, 0.1f}, 0.015f, kBrick, kFixedRegion);
  // Window frames, flower boxes under the front windows.
  struct Window {
    Vec3 centre;
    bool side;
  };
  const Window windows[] = {{{-0.24f, 0.38f, -0.334f}, false}, {{0.24f, 0.38f, -0.334f}, false},
                            {{-0.404f, 0.38f, 0.0f}, true}, {{0.404f, 0.38f, 0.0f}, true}};
  for (const Window& win : windows) {
    // The side flag tells which axis is thin: x for windows in the side walls, z for those in the
    // front.
    const Vec3 frame = win.side ? Vec3(0.024f, 0.19f, 0.2f) : Vec3(0.2f, 0.19f, 0.024f);
    b.RoundedBox(win.centre, frame, 0.01f, Color(1.0f, 1.0f, 1.0f), kFixedRegion);
  }
  for (float x : {-0.24f, 0.24f}) {
    b.RoundedBox({x, 0.27f, -0.36f}, {0.2f, 0.04f, 0.05f}, 0.01f, kWood, kFixedRegion);
    for (int i = 0; i < 3; ++i)
      b.Sphere({x - 0.06f + 0.06f * static_cast<float>(i), 0.3f, -0.36f}, 0.022f, i == 1 ? kYellow : kPink, kFixedRegion, 6, 4);
  }
  b.SetSubMesh(1);
  // The windows are walked a second time because the glass belongs to another sub-mesh than the
  // frames. Sharing one array keeps pane and frame aligned.
  for (const Window& win : windows) {
    const Vec3 pane = win.side ? Vec3(0.03f, 0.15f, 0.16f) : Vec3(0.16f, 0.15f, 0.03f);
    // A pane is 0.03 thick against the frame's 0.024 and is shifted 0.003 outwards, so its outer
    // face stands 0.006 proud of the frame. The sign of x picks the outward direction for the side
    // walls. Being 0.04 smaller each way, it leaves a 0.02 border of frame visible.
    b.RoundedBox(win.centre + (win.side ? Vec3(win.centre.x > 0 ? 0.003f : -0.003f, 0.0f, 0.0f) : Vec3(0.0f, 0.0f, -0.003f)),
                 pane, 0.008f, kGlass, kFixedRegion);
  }
  w.Root(Finish(b, "CityHouse"), {Surf::Matte, Surf::Gloss});

  ItemMeshBuilder roof;
  const Vec2 gable[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.36f}};
  roof.Prism(gable, 0.8f, kRegionWhite, kTintRegion);
  // The gable ends in the wall colour, set just inside the roof's overhang.
  const Vec2 end[] = {{-0.4f, 0.0f}, {0.4f, 0.0f}, {0.0f, 0.288f}};
  for (float z : {-0.33f, 0.33f})
    With(roof, glm::translate(engine::Mat4(1.0f), Vec3(0.0f, 0.0f, z)), [&] { roof.Prism(end, 0.012f, kCream, kBaseRegion); });
  w.Part("Roof", 0, {0.0f, 0.6f, 0.0f}, Finish(roof, "CityHouseRoof"), {Surf::Matte});
  w.Snap(kSnapStandNode, 0, {0.0f, 0.03f, -0.5f});
  return w.Take();
}

std::shared_ptr<const Mesh> WheelMesh() {
  ItemMeshBuilder b;
  // A tyre about the y axis, turned to roll about x.
  With(b, Place(Vec3(0.0f), {0.0f, 0.0f, 90.0f}), [&] {
    // The tyre is a ring, open at its inner radius of 0.04. The two discs that follow reach 0.042,
    // a small overlap that hides the seam, and sit at 0.028 rather than 0.032, so the hub looks
    // recessed.
    b.Lathe(Profile({{0.04f, -0.032f}, {0.066f, -0.032f}, {0.078f, -0.018f}, {0.078f, 0.018f}, {0.066f, 0.032f}, {0.04f, 0.032f}},
                    kTyre, kFixedRegion, {1, 4}),
            16, true);
    b.Lathe(Profile({{0.0f, -0.028f}, {0.042f, -0.028f}}, kSteel, kFixedRegion), 12, true);
    // The points run from rim to axis here and from axis to rim on the opposite disc, the same
    // direction of travel round the outline as in Cylinder.
    b.Lathe(Profile({{0.042f, 0.028f}, {0.0f, 0.028f}}, kSteel, kFixedRegion), 12, true);
  });
  return Finish(b, "CityCarWheel");
}

ItemModel CityCar() {
  ModelWriter w("CityCar");
  ItemMeshBuilder b;
  b.RoundedBox({0.0f, 0.14f, 0.0f}, {0.38f, 0.14f, 0.74f}, 0.06f, kRegionWhite, kTintRegion, 3);
  b.RoundedBox({0.0f, 0.225f, 0.2f}, {0.36f, 0.07f, 0.3f}, 0.03f, kRegionWhite, kTintRegion);
  for (float x : {-0.08f, 0.08f}) {
    b.RoundedBox({x, 0.225f, 0.0f}, {0.13f, 0.05f, 0.12f}, 0.02f, Color(0.55f, 0.36f, 0.32f), kFixedRegion);
    b.RoundedBox({x, 0.29f, 0.055f}, {0.13f, 0.13f, 0.035f}, 0.015f, Color(0.55f, 0.36f, 0.32f), kFixedRegion);
  }
  b.RoundedBox({0.14f, 0.25f, -0.1f}, {0.02f, 0.02f, 0.02f}, 0.008f, kInk, kFixedRegion);
  b.SetSubMesh(1);
  With(b, Place({0.0f, 0.265f, -0.13f}, {-28.0f, 0.0f, 0.0f}), [&] { b.RoundedBox(Vec3(0.0f), {0.34f, 0.11f, 0.014f}, 0.006f, kGlass, kFixedRegion); });
  // The third sub-mesh matches the third surface, Metal, in the list given to Root below; the
  // order of that list has to follow these numbers.
  b.SetSubMesh(2);
  for (float z : {-0.375f, 0.375f}) b.RoundedBox({0.0f, 0.1f, z}, {0.4f, 0.04f, 0.04f}, 0.018f, kSteel, kFixedRegion);
  for (float x : {-0.12f, 0.12f}) b.Sphere({x, 0.16f, -0.365f}, 0.032f, Color(1.0f, 0.96f, 0.72f), kFixedRegion, 10, 6);
  With(b, Place({0.14f, 0.21f, -0.1f}, {0.0f, 0.0f, 90.0f}), [&] { b.Torus(0.0f, 0.035f, 0.008f, kIron, kFixedRegion, 12, 5); });
  w.Root(Finish(b, "CityCar"), {Surf::Matte, Surf::Gloss, Surf::Metal});
  // Built once and shared, so the four wheels cost one mesh. Each is still a part of its own,
  // named and placed separately. The centre height of 0.078 equals the tyre's radius, which puts
  // the wheels on the ground at y = 0.
  const std::shared_ptr<const Mesh> wheel = WheelMesh();
  const std::pair<const char*, Vec3> wheels[] = {{"WheelFrontLeft", {-0.18f, 0.078f, -0.24f}},
                                                 {"WheelFrontRight", {0.18f, 0.078f, -0.24f}},
                                                 {"WheelBackLeft", {-0.18f, 0.078f, 0.24f}},
                                                 {"WheelBackRight", {0.18f, 0.078f, 0.24f}}};
  for (const auto& [name, position] : wheels) w.Part(name, 0, position, wheel, {Surf::Matte});
  // The height is the top of the seat cushion, 0.225 + 0.025. Only the seat at x = -0.08 gets a
  // spot.
  w.Snap(kSnapSitNode, 0, {-0.08f, 0.25f, 0.0f});
  return w.Take();
}

ItemModel CityBench() {
  ModelWriter w("CityBench");
  ItemMeshBuilder b;
  // Slats 0.048 wide at a spacing of 0.055 leave gaps of 0.007. Their top, 0.16 + 0.013 = 0.173,
  // is the height of the two sitting spots.
  for (float z : {-0.055f, 0.0f, 0.055f}) b.RoundedBox({0.0f, 0.16f, z}, {0.58f, 0.026f, 0.048f}, 0.01f, kRegionWhite, kTintRegion);
  for (float y : {0.25f, 0.315f})
    With(b, Place({0.0f, y, 0.1f}, {-10.0f, 0.0f, 0.0f}), [&] { b.RoundedBox(Vec3(0.0f), {0.58f, 0.05f, 0.024f}, 0.01f, kRegionWhite, kTintRegion); });
  b.SetSubMesh(1);
  for (float x : {-0.25f, 0.25f}) {
    b.RoundedBox({x, 0.075f, -0.04f}, {0.03f, 0.15f, 0.03f}, 0.01f, kIron, kFixedRegion);
    b.RoundedBox({x, 0.15f, 0.05f}, {0.03f, 0.3f, 0.03f}, 0.01f, kIron, kFixedRegion);
    b.RoundedBox({x, 0.22f, -0.02f}, {0.035f, 0.025f, 0.17f}, 0.01f, kIron, kFixedRegion);
  }
  w.Root(Finish(b, "CityBench"), {Surf::Matte, Surf::Metal});
  for (float x : {-0.13f, 0.13f}) w.Snap(kSnapSitNode, 0, {x, 0.173f, 0.0f});
  return w.Take();
}

ItemModel CityPier() {
  ModelWriter w("CityPier");
  ItemMeshBuilder b;
  for (int i = 0; i < 6; ++i) {
    // Six planks 0.122 wide at a spacing of 0.136 leave gaps of 0.014 and cover about 0.8 in
    // depth, centred on the origin. Their top is 0.155 + 0.025 = 0.18, where the standing spots
    // are.
    const float z = -0.34f + 0.136f * static_cast<float>(i);
    b.RoundedBox({0.0f, 0.155f, z}, {1.0f, 0.05f, 0.122f}, 0.012f, i % 2 == 0 ? kWood : kWoodLight, kFixedRegion);
  }
  for (float x : {-0.4f, 0.4f}) b.RoundedBox({x, 0.11f, 0.0f}, {0.07f, 0.05f, 0.8f}, 0.01f, kWoodDark, kFixedRegion);
  for (float x : {-0.46f, 0.46f})
    for (float z : {-0.36f, 0.36f})
      With(b, glm::translate(engine::Mat4(1.0f), Vec3(x, 0.0f, z)), [&] {
        // The posts go down to -0.32, well below the origin, and rise 0.04 above the deck.
        Cylinder(b, 0.042f, -0.32f, 0.22f, kWoodDark, kFixedRegion, 10);
        b.Torus(0.12f, 0.046f, 0.012f, kCream, kFixedRegion, 10, 5);
      });
  w.Root(Finish(b, "CityPier"), {Surf::Matte});
  for (float x : {-0.25f, 0.25f}) w.Snap(kSnapStandNode, 0, {x, 0.18f, 0.0f});
  return w.Take();
}

// --- Egypt --------------------------------------------------------------------------------

ItemModel EgyptPyramid() {
  ModelWriter w("EgyptPyramid");
  ItemMeshBuilder b;
  // Courses of stone in two shades, all in the base region, up to the capstone.
  std::vector<ProfilePoint> body{{.radius = 0.0f, .height = 0.0f, .color = kSandDark, .region = kBaseRegion}};
  const int courses = 9;
  for (int i = 0; i <= courses; ++i) {
    const float t = static_cast<float>(i) / courses;
    // The radius shrinks evenly from 1 to 0.14 at height 1, which is exactly where the gold cap's
    // profile starts. Both use four sides and the same turn, so their edges line up.
    body.push_back({.radius = 1.0f - 0.86f * t, .height = 1.0f * t, .color = i % 2 == 0 ? kSand : kSandLight,
                    .region = kBaseRegion, .crease = i == 0});
  }
  // With four sides, the radius reaches to the corners, and the 45 degree turn brings flat faces
  // to the front, back and sides. The base face is therefore about 0.707 from the axis, not 1,
  // which is what the doorway's z of -0.64 relies on.
  b.Lathe(body, 4, false, 45.0f);
  b.RoundedBox({0.0f, 0.09f, -0.64f}, {0.17f, 0.18f, 0.07f}, 0.02f, kSandDark, kBaseRegion);
  b.RoundedBox({0.0f, 0.075f, -0.674f}, {0.1f, 0.15f, 0.01f}, 0.01f, kInk, kFixedRegion);
  b.SetSubMesh(1);
  b.Lathe(Profile({{0.14f, 1.0f}, {0.0f, 1.16f}}, kGold, kFixedRegion, {0}), 4, false, 45.0f);
  w.Root(Finish(b, "EgyptPyramid"), {Surf::Matte, Surf::Gloss});
  w.Snap(kSnapStandNode, 0, {0.0f, 0.0f, -0.86f});
  return w.Take();
}

ItemModel EgyptObelisk() {
  ModelWriter w("EgyptObelisk");
  ItemMeshBuilder b;
  b.RoundedBox({0.0f, 0.04f, 0.0f}, {0.3f, 0.08f, 0.3f}, 0.015f, kSandDark, kFixedRegion);
  b.RoundedBox({0.0f, 0.1f, 0.0f}, {0.24f, 0.04f, 0.24f}, 0.012f, kSand, kFixedRegion);
  // The shaft in sandstone with a tinted band below the tip; the tip is tinted too.
  const auto radiusAt = [](float y) { return 0.1f - 0.032f * (y - 0.12f) / 0.9f; };
  std::vector<ProfilePoint> shaft;
  const float ys[] = {0.12f, 0.74f, 0.78f, 0.8f, 0.84f, 1.02f};
  for (std::size_t i = 0; i < std::size(ys); ++i) {
    const bool band = i == 1 || i == 3;
    shaft.push_back({.radius = radiusAt(ys[i]), .height = ys[i], .color = band ? kRegionWhite : kSandLight,
                     .region = band ? kTintRegion : kFixedRegion});
  }
  b.Lathe(shaft, 4, false, 45.0f);
  b.Lathe(Profile({{radiusAt(1.02f), 1.02f}, {0.0f, 1.12f}}, kRegionWhite, kTintRegion, {0}), 4, false, 45.0f);
  // Carved signs down the front.
  for (int i = 0; i < 5; ++i) {
    const float y = 0.3f + 0.085f * static_cast<float>(i);
    // The corner radius times the cosine of 45 degrees gives the distance to the flat face. At y =
    // 0.3 the radius is 0.0936 and the face lies at about 0.066, so each sign sits half sunk in
    // the face and follows the taper upwards.
    const float half = radiusAt(y) * 0.7071f;
    b.RoundedBox({0.0f, y, -half}, {i % 2 == 0 ? 0.05f : 0.035f, 0.035f, 0.012f}, 0.006f, kSandDark, kFixedRegion);
  }
  w.Root(Finish(b, "EgyptObelisk"), {Surf::Matte});
  return w.Take();
}

ItemModel EgyptPalm() {
  ModelWriter w("EgyptPalm");
  ItemMeshBuilder b;
  // The pot carries the tint; its soil and the palm keep their colours.
  b.Lathe(Profile({{0.0f, 0.0f}, {0.08f, 0.0f}, {0.112f, 0.13f}, {0.126f, 0.136f}, {0.126f, 0.168f}, {0.104f, 0.168f}},
                  kRegionWhite, kTintRegion, {1, 2, 4, 5}),
          16, true);
  // The soil starts at the exact point where the pot's profile ends and dips to 0.155 in the
  // middle. The trunk begins at 0.15, just beneath that, so its foot is hidden.
  b.Lathe(Profile({{0.104f, 0.168f}, {0.0f, 0.155f}}, kWoodDark, kFixedRegion), 16, true);
  Vec3 base(0.0f, 0.15f, 0.0f);
  for (int i = 0; i < 6; ++i) {
    const float f = static_cast<float>(i);
    // Every segment starts where the last one ended, and the small sideways step makes the trunk
    // lean. After six of them the crown is at (0.036, 0.75, 0.018).
    const Vec3 top = base + Vec3(0.006f, 0.1f, 0.003f);
    With(b, glm::translate(engine::Mat4(1.0f), base), [&] {
      // Each segment swells at 0.06 and narrows at its top, which gives the trunk its ringed look,
      // and each is 0.002 thinner than the one below.
      b.Lathe(Profile({{0.034f - 0.002f * f, 0.0f}, {0.04f - 0.002f * f, 0.06f}, {0.03f - 0.002f * f, 0.1f}},
                      i % 2 == 0 ? kWood : kWoodLight, kFixedRegion, {}),
              8, true);
    });
    base = top;
  }
  const Vec3 crown = base;
  for (int i = 0; i < 7; ++i) {
    const float yaw = 360.0f * static_cast<float>(i) / 7.0f + 10.0f;
    // Taken anew for every frond, so the bend below touches only the latest one. A single start
    // index for all would make the earlier fronds droop again on each pass.
    const std::uint32_t first = b.VertexCount();
    // Read from the right: the sphere is flattened into a blade, moved out by 0.19, then tilted
    // and turned about the crown. Its half-length of 0.2 is a little more than that shift, so the
    // inner end still overlaps the crown. The tilt lifts the outer end before the droop pulls it
    // down.
    With(b, Place(crown, {-22.0f, yaw, 0.0f}) * glm::translate(engine::Mat4(1.0f), Vec3(0.0f, 0.0f, 0.19f)) *
                glm::scale(engine::Mat4(1.0f), Vec3(0.06f, 0.014f, 0.2f)),
         [&] { b.Sphere(Vec3(0.0f), 1.0f, i % 2 == 0 ? kLeaf : kLeafDark, kFixedRegion, 10, 6); });
    // The fronds droop with distance from the crown.
    b.Deform(first, [crown](Vec3 p) {
      // Only the horizontal distance counts, and the drop grows with its square: 0.009 at a
      // distance of 0.1, but about 0.12 at the tip, roughly 0.36 out.
      const float d = glm::length(Vec2(p.x - crown.x, p.z - crown.z));
      p.y -= 0.9f * d * d;
      return p;
    });
  }
  for (int i = 0; i < 3; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / 3.0f;
    b.Sphere(crown + Vec3(0.035f * std::cos(a), -0.025f, 0.035f * std::sin(a)), 0.026f, kWoodDark, kFixedRegion, 8, 5);
  }
  w.Root(Finish(b, "EgyptPalm"), {Surf::Matte});
  return w.Take();
}

ItemModel EgyptRaft() {
  ModelWriter w("EgyptRaft");
  ItemMeshBuilder b;
  // A bundle of reeds: a spindle along z, flattened, its ends curling up, tied in bands.
  const std::uint32_t hull = b.VertexCount();
  std::vector<ProfilePoint> spindle;
  const float zs[] = {-0.5f, -0.46f, -0.38f, -0.26f, -0.12f, 0.0f, 0.12f, 0.26f, 0.38f, 0.46f, 0.5f};
  for (std::size_t i = 0; i < std::size(zs); ++i) {
    const float t = zs[i] / 0.5f;
    const bool band = i == 2 || i == 4 || i == 6 || i == 8;
    // The radius follows an ellipse, so the bundle is 0.13 thick in the middle and closes at both
    // ends, where it is set to exactly zero. The max guards the square root against a slightly
    // negative value from rounding.
    spindle.push_back({.radius = i == 0 || i + 1 == std::size(zs) ? 0.0f : 0.13f * std::sqrt(std::max(0.0f, 1.0f - t * t)),
                       .height = zs[i], .color = band ? kReedBand : kReed, .region = kFixedRegion});
  }
  // The lathe turns about y, so a quarter turn about x lays the bundle along z. The scale of 0.6
  // applies before the turn, on the axis that ends up vertical, which flattens the raft. Its top
  // in the middle is 0.02 + 0.078 = 0.098, just under the sitting spot.
  With(b, Place({0.0f, 0.02f, 0.0f}, {90.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.6f}), [&] { b.Lathe(spindle, 12, true); });
  b.Deform(hull, [](Vec3 p) {
    const float t = p.z / 0.5f;
    p.y += 0.16f * t * t * t * t;
    return p;
  });
  // The poles are added after the ends have been curled, so they stay straight. They end at 0.34,
  // slightly inside the canopy, whose underside is at 0.35 - 0.012 = 0.338.
  for (float x : {-0.085f, 0.085f})
    for (float z : {-0.1f, 0.1f})
      With(b, glm::translate(engine::Mat4(1.0f), Vec3(x, 0.0f, z)), [&] { Cylinder(b, 0.01f, 0.08f, 0.34f, kWoodDark, kFixedRegion, 6); });
  w.Root(Finish(b, "EgyptRaft"), {Surf::Matte});

  ItemMeshBuilder canopy;
  canopy.RoundedBox({0.0f, 0.0f, 0.0f}, {0.26f, 0.024f, 0.3f}, 0.01f, kRegionWhite, kTintRegion);
  for (float z : {-0.15f, 0.15f}) canopy.RoundedBox({0.0f, -0.02f, z}, {0.26f, 0.03f, 0.012f}, 0.005f, kGold, kFixedRegion);
  w.Part("Canopy", 0, {0.0f, 0.35f, 0.0f}, Finish(canopy, "EgyptRaftCanopy"), {Surf::Matte});
  w.Snap(kSnapSitNode, 0, {0.0f, 0.1f, 0.0f});
  return w.Take();
}

ItemModel EgyptWall() {
  ModelWriter w("EgyptWall");
  ItemMeshBuilder b;
  // Three courses of blocks, every other course offset by half a block.
  const Color shades[] = {kSand, kSandLight, kSandDark, kSand};
  int n = 0;
  for (int row = 0; row < 3; ++row) {
    const float y = 0.055f + 0.11f * static_cast<float>(row);
    const float offset = row % 2 == 0 ? 0.0f : 0.125f;
    // Blocks are clipped to the wall's ends. An even row holds four whole blocks; the middle row
    // starts at -0.625, so it has a half block of 0.125 at either end and three whole ones
    // between.
    for (float x0 = -0.5f - offset; x0 < 0.5f; x0 += 0.25f) {
      const float a = std::max(x0, -0.5f), c = std::min(x0 + 0.25f, 0.5f);
      // Drops slivers too thin to draw. With the present sizes the narrowest block is 0.125, so
      // this matters only if the block width or offset changes.
      if (c - a < 0.05f) continue;
      // The gap of 0.006 shows as a joint. The counter runs on across the rows instead of
      // restarting, so the shades do not line up in columns.
      b.RoundedBox({0.5f * (a + c), y, 0.0f}, {c - a - 0.006f, 0.104f, 0.22f}, 0.018f, shades[n++ % 4], kFixedRegion);
    }
  }
  b.RoundedBox({0.0f, 0.355f, 0.0f}, {1.04f, 0.045f, 0.26f}, 0.012f, kSandLight, kFixedRegion);
  w.Root(Finish(b, "EgyptWall"), {Surf::Matte});
  // The height is the top of the coping, 0.355 + 0.0225.
  w.Snap(kSnapStandNode, 0, {0.0f, 0.3775f, 0.0f});
  return w.Take();
}

// Pairs a key with a plain function that takes no arguments, so the table below can be a
// compile-time constant.
struct Entry {
  std::string_view key;
  ItemModel (*build)();
};

// A new model needs its builder defined above and a line here. The key is written in both places,
// for lookup here and as the model's own key in the builder, and nothing checks that they agree.
// If a key were listed twice, the first entry would win.
constexpr Entry kModels[] = {
    {"RomanCitizen", &RomanCitizen}, {"RomanColumn", &RomanColumn},   {"RomanPodium", &RomanPodium},
    {"RomanTemple", &RomanTemple},   {"RomanGalley", &RomanGalley},   {"CityKid", &CityKid},
    {"CityHouse", &CityHouse},       {"CityCar", &CityCar},           {"CityBench", &CityBench},
    {"CityPier", &CityPier},         {"EgyptPharaoh", &EgyptPharaoh}, {"EgyptPyramid", &EgyptPyramid},
    {"EgyptObelisk", &EgyptObelisk}, {"EgyptPalm", &EgyptPalm},       {"EgyptRaft", &EgyptRaft},
    {"EgyptWall", &EgyptWall},
};

// Derived from the table, in the same order and with its size, so the published list cannot drift
// from what can be built.
const std::array<std::string_view, std::size(kModels)> kKeys = [] {
  std::array<std::string_view, std::size(kModels)> keys{};
  for (std::size_t i = 0; i < std::size(kModels); ++i) keys[i] = kModels[i].key;
  return keys;
}();

}  // namespace

// The span refers to storage that lives as long as the program, so callers need not copy it.
std::span<const std::string_view> ItemModelKeys() { return kKeys; }

// The match is exact, including case. An empty or unknown key throws std::out_of_range instead of
// giving an empty model. Each call does the full mesh work again, so a caller that needs a model
// often should keep the result.
ItemModel BuildItemModel(std::string_view key) {
  for (const Entry& e : kModels)
    if (e.key == key) return e.build();
  throw std::out_of_range("BuildItemModel(): no item model '" + std::string(key) + "'");
}

}  // namespace Tessarin::Miniva::Content
