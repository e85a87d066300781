// The filler and the deformer as components: taps through the input script, the main camera's
// ray and a textured mesh collider; the level image read as the bytes of its CPU texture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "game/water/basin_picture.h"
#include "game/water/water_deformer.h"
#include "game/water/water_filler.h"

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

constexpr int kSize = 16;
constexpr std::uint8_t kGroundByte = 100;

// Dividing by 255 makes the grey convert back to the same byte: 100 becomes about 0.392 and is
// stored as 100 again.
std::shared_ptr<gfx::CpuTexture> FlatPicture(std::uint8_t byte) {
  auto picture = std::make_shared<gfx::CpuTexture>(kSize, kSize);
  const float v = static_cast<float>(byte) / 255.0f;
  picture->Fill(Color(v, v, v, 1.0f));
  return picture;
}

// Reads a texel as raw bytes, four to a pixel in row-major order, so the texture must be RGBA8. In
// a 16-wide picture, (5, 9) starts at byte 4 * (9 * 16 + 5) = 596.
std::array<std::uint8_t, 4> Texel(const gfx::CpuTexture& texture, int x, int y) {
  const auto bytes = texture.RawData();
  const std::size_t i = 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture.Width()) + static_cast<std::size_t>(x));
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

// A kSize x kSize quad collider in XZ at y = 0 whose UVs run 0..1 over it, so that the centre of
// pixel (x, y) lies at world (x + 0.5, 0, y + 0.5); an orthographic main camera looks straight down.
class WaterComponentTest : public ::testing::Test {
 protected:
  // The ground and the camera exist before a test adds its filler, so a press has a camera to cast
  // from and a collider to hit in its first frame.
  WaterComponentTest() {
    engine::Runtime& rt = fixture_.Rt();
    engine::SceneObject& ground = rt.CreateObject("Ground");
    const float s = static_cast<float>(kSize);
    ground_ = &ground.AddComponent<engine::MeshCollider>();
    ground_->SetMesh(engine::ColliderMesh{
        .positions = {{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}},
        .indices = {0, 1, 2, 0, 2, 3},
        .uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}});

    engine::SceneObject& cam = rt.CreateObject("Camera");
    cam.SetTag(kWaterFillerCameraTag);
    cam.Transform().SetLocalPosition(Vec3(s / 2, 10, s / 2));
    // The second vector sets which way is up on screen. It lies in the ground plane because world
    // up is parallel to a view straight down and could not fix the roll.
    cam.Transform().SetLocalRotation(engine::math::FacingRotation(Vec3(0, -1, 0), Vec3(0, 0, -1)));
    camera_ = &cam.AddComponent<gfx::Camera>();
    camera_->settings.orthographic = true;
    // The view has to reach past the 16-unit ground, since one case below presses at world x = -4.
    camera_->settings.orthographicSize = s;
    camera_->SetTargetSize({400, 400});
  }

  // An inactive object with a filler over heightMap; configure it, then activate it.
  WaterFiller& AddFiller(std::shared_ptr<gfx::CpuTexture> heightMap, engine::SceneObject** outObject = nullptr) {
    engine::SceneObject& o = fixture_.Rt().CreateObject("Water");
    o.SetActive(false);
    WaterFiller& filler = o.AddComponent<WaterFiller>();
    filler.settings.heightMap = std::move(heightMap);
    // The caller needs the object to activate it later, and some tests need it to destroy it.
    if (outObject != nullptr) *outObject = &o;
    return filler;
  }

  Vec2 ScreenOfWorld(Vec3 world) const {
    const Vec3 s = camera_->WorldToScreen(world);
    return {s.x, s.y};
  }
  Vec2 ScreenOfPixel(int x, int y) const {
    return ScreenOfWorld(Vec3(static_cast<float>(x) + 0.5f, 0.0f, static_cast<float>(y) + 0.5f));
  }
  // Casts through the same camera as a press does, so a test can check what a screen point hits
  // before it taps there.
  std::optional<engine::RayHit> RayAt(Vec2 screen) {
    return engine::PhysicsWorld::Of(fixture_.Rt()).CastRay(camera_->RayThroughScreenPoint(screen));
  }
  // One press in its own frame, then the release in the next.
  void Tap(Vec2 screen) { input_.Tap(screen); }

  engine::testkit::EngineFixture fixture_;
  // Built from fixture_, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  engine::testkit::InputDriver input_{fixture_};
  gfx::Camera* camera_ = nullptr;
  engine::MeshCollider* ground_ = nullptr;
};

class WaterFillerTwoTaps : public WaterComponentTest, public ::testing::WithParamInterface<engine::IVec2> {};

// Taps the same pixel twice and reads the result as bytes. The texture reference is taken before
// the taps, so the filler has to write into that same CPU image and not swap in a new one.
TEST_P(WaterFillerTwoTaps, RaiseTheTappedTexelByTwoTenths) {
  const engine::IVec2 pixel = GetParam();
  engine::SceneObject* water = nullptr;
  WaterFiller& filler = AddFiller(FlatPicture(kGroundByte), &water);
  water->SetActive(true);
  const gfx::CpuTexture& grid = *filler.GetWaterTexture();
  ASSERT_EQ(grid.Format(), gfx::TextureFormat::RGBA8);
  ASSERT_EQ(Texel(grid, pixel.x, pixel.y), (std::array<std::uint8_t, 4>{kGroundByte, kGroundByte, kGroundByte, 255}));

  Tap(ScreenOfPixel(pixel.x, pixel.y));
  Tap(ScreenOfPixel(pixel.x, pixel.y));
  // Two taps of 0.1 make 0.2, and 0.2 * 255 = 51, so the byte goes from 100 to 151 while alpha
  // stays at 255.
  constexpr std::uint8_t kRaised = kGroundByte + 51;
  EXPECT_EQ(Texel(grid, pixel.x, pixel.y), (std::array<std::uint8_t, 4>{kRaised, kRaised, kRaised, 255}));
}

// Interior pixels next to each border, and one in the middle.
INSTANTIATE_TEST_SUITE_P(Pixels, WaterFillerTwoTaps,
                         ::testing::Values(engine::IVec2(5, 9), engine::IVec2(1, 1), engine::IVec2(kSize - 2, kSize - 2),
                                           engine::IVec2(1, kSize - 2), engine::IVec2(kSize - 2, 1)),
                         [](const ::testing::TestParamInfo<engine::IVec2>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique; (5, 9) becomes x5y9.
                           return "x" + std::to_string(p.param.x) + "y" + std::to_string(p.param.y);
                         });

TEST_F(WaterComponentTest, APressThatPicksNoInteriorPixelChangesNothing) {
  engine::SceneObject& box = fixture_.Rt().CreateObject("Box");
  // The box stands beside the ground, at negative x, so a ray straight down onto it does not reach
  // the ground mesh.
  box.Transform().SetLocalPosition(Vec3(-2, 0.5f, 4));
  box.AddComponent<engine::BoxCollider>();

  struct Case {
    const char* name;
    Vec2 screen;
    bool hitsGround;
  };
  // The two border cases do hit the ground, so there the press must be refused because of the
  // pixel it picks; in the first two there is no usable hit at all.
  const Case kCases[] = {
      {"off every collider", ScreenOfWorld(Vec3(-4, 0, 12)), false},
      {"on a collider without texture coordinates", ScreenOfWorld(Vec3(-2, 1, 4)), false},
      {"on the left border column", ScreenOfPixel(0, 7), true},
      {"on the top border row", ScreenOfPixel(9, kSize - 1), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto hit = RayAt(c.screen);
    const engine::Collider* hitCollider = hit ? hit->collider.Get() : nullptr;
    // Confirms that the press point lands where its case says, so a case cannot pass merely
    // because it was aimed wrongly.
    ASSERT_EQ(hitCollider != nullptr && hitCollider == ground_, c.hitsGround);
    engine::SceneObject* water = nullptr;
    WaterFiller& filler = AddFiller(FlatPicture(kGroundByte), &water);
    water->SetActive(true);
    // A copy is needed because RawData gives a view of the live pixels, which would change along
    // with the texture.
    const std::vector<std::uint8_t> before(filler.GetWaterTexture()->RawData().begin(),
                                           filler.GetWaterTexture()->RawData().end());
    Tap(c.screen);
    const auto after = filler.GetWaterTexture()->RawData();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin(), before.end()));
    // A refused press must not queue a pixel either, or a later frame could still change the
    // levels.
    EXPECT_EQ(filler.PixelsToProcess()->Count(), 0);
    // Each case makes a filler of its own; destroying it here keeps it from reacting to the next
    // case's press.
    fixture_.Rt().DestroyImmediate(*water);
  }
}

// The texture is written only where the flood changed levels: every texel must still show the
// level the flood holds, frame after frame, while taps land in a basin picture.
TEST_F(WaterComponentTest, TheLevelTextureShowsEveryLevelOfTheFloodEachFrame) {
  auto picture = std::make_shared<gfx::CpuTexture>(kSize, kSize);
  ASSERT_TRUE(picture->SetPixels(MakeBasinHeightPicture(kSize, kSize, 2, 3)));
  engine::SceneObject* water = nullptr;
  WaterFiller& filler = AddFiller(picture, &water);
  filler.settings.fillRatePerFrame = 3;
  filler.settings.addVelocity = 0.15f;
  water->SetActive(true);
  const gfx::CpuTexture& grid = *filler.GetWaterTexture();
  // Copied before the first frame, for the check at the end that something changed.
  const std::vector<std::uint8_t> initial(grid.RawData().begin(), grid.RawData().end());

  const engine::IVec2 taps[] = {{5, 6}, {10, 10}, {5, 6}, {3, 12}};
  for (int frame = 0; frame < 120; ++frame) {
    // The 120 frames split into four blocks of 30, one for each entry of taps: presses fall on
    // frames 0, 30, 60 and 90, and the releases one frame later. The frames between let the
    // comparison see the flood while it spreads.
    if (frame % 30 == 0) input_.Press(ScreenOfPixel(taps[frame / 30].x, taps[frame / 30].y));
    if (frame % 30 == 1) input_.Release(ScreenOfPixel(taps[frame / 30].x, taps[frame / 30].y));
    fixture_.StepFrames(1);
    const std::vector<Color>& levels = filler.WaterPixels();
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Color& c = levels[static_cast<std::size_t>(y * kSize + x)];
        // Applies the 8-bit conversion expected of the texture: clamp to 0..1, scale, round to
        // nearest. A level of 0.5 is 127.5 and becomes 128, and a level above 1 is stored as 255.
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        ASSERT_EQ(Texel(grid, x, y), (std::array<std::uint8_t, 4>{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}))
            << "frame " << frame << ", pixel (" << x << ", " << y << ")";
      }
    }
  }
  // If all the taps were refused, the texture would match the levels in every frame and the loop
  // would prove nothing.
  EXPECT_FALSE(std::equal(initial.begin(), initial.end(), grid.RawData().begin(), grid.RawData().end()))
      << "no tap changed the picture";
}

// A 4 x 4 checker picture, white where x + y is even, and one vertex on each texel centre.
class WaterDeformerRange : public WaterComponentTest, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(WaterDeformerRange, PutsVerticesUnderWhiteAtMaxAndUnderBlackAtMin) {
  const auto [minHeight, maxHeight] = GetParam();
  auto checker = std::make_shared<gfx::CpuTexture>(4, 4);
  std::vector<Vec3> vertices;
  std::vector<Vec2> uvs;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      checker->SetPixel(x, y, (x + y) % 2 == 0 ? Color::White() : Color::Black());
      // The starting height 7 lies outside all tested ranges, so a vertex left unmoved fails. The
      // uneven, partly negative x and z show that the picture is looked up by UV and not by
      // position.
      vertices.emplace_back(static_cast<float>(x) * 3.0f, 7.0f, static_cast<float>(y) * -2.0f);
      // Texel centres give a pure colour even with filtering: x = 1 becomes 1.5 / 4 = 0.375. On an
      // edge, black and white could blend.
      uvs.emplace_back((static_cast<float>(x) + 0.5f) / 4.0f, (static_cast<float>(y) + 0.5f) / 4.0f);
    }
  }
  auto shared = std::make_shared<gfx::Mesh>();
  shared->SetVertices(vertices);
  // A tilted normal is easy to tell from one reset to straight up, so the check at the end shows
  // that the normals were carried over.
  const std::vector<Vec3> tilted(vertices.size(), glm::normalize(Vec3(0.6f, 0.8f, 0.0f)));
  shared->SetNormals(tilted);
  shared->SetUVs(0, std::span<const Vec2>(uvs));
  // These bounds are flat at y = 7, so the final check passes only if the deformed mesh has bounds
  // of its own heights.
  shared->ComputeBounds();

  engine::SceneObject& o = fixture_.Rt().CreateObject("Surface");
  o.SetActive(false);
  auto& renderer = o.AddComponent<gfx::MeshRenderer>(shared, nullptr);
  WaterDeformer& deformer = o.AddComponent<WaterDeformer>();
  deformer.settings.heightMap = checker;
  deformer.settings.minHeight = minHeight;
  deformer.settings.maxHeight = maxHeight;
  o.SetActive(true);
  fixture_.StepFrames(1);

  ASSERT_TRUE(deformer.mesh);
  // The deformer works on its own copy and points the renderer at it, which leaves the shared mesh
  // intact for other users.
  EXPECT_EQ(renderer.settings.mesh, deformer.mesh);
  EXPECT_NE(renderer.settings.mesh, shared) << "the renderer's shared mesh was deformed in place";
  EXPECT_EQ(shared->Vertices(), vertices);
  const std::vector<Vec3>& out = deformer.mesh->Vertices();
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Recovers the texel from the vertex index: vertex 6 is x = 2, y = 1, whose sum is odd, so it
    // lies under black.
    const bool white = (i % 4 + i / 4) % 2 == 0;
    SCOPED_TRACE("vertex " + std::to_string(i));
    EXPECT_FLOAT_EQ(out[i].y, white ? maxHeight : minHeight);
    EXPECT_EQ(out[i].x, vertices[i].x);
    EXPECT_EQ(out[i].z, vertices[i].z);
  }
  EXPECT_EQ(deformer.mesh->Normals(), tilted);
  const engine::Bounds bounds = deformer.mesh->GetBounds();
  // The range 2..-2 is inverted, so the lower bound is the smaller of the two settings and not
  // always minHeight.
  EXPECT_FLOAT_EQ(bounds.Min().y, std::min(minHeight, maxHeight));
  EXPECT_FLOAT_EQ(bounds.Max().y, std::max(minHeight, maxHeight));
}

INSTANTIATE_TEST_SUITE_P(Ranges, WaterDeformerRange,
                         ::testing::Values(std::pair(-1.0f, 1.0f), std::pair(0.5f, 3.0f), std::pair(2.0f, -2.0f)));

// Without a height map of its own the deformer follows the filler's level image, every frame when
// updateRealTime is set, else only as the image was before its first frame.
TEST_F(WaterComponentTest, DeformerFollowsTheFillersLevelImage) {
  for (const bool realTime : {true, false}) {
    SCOPED_TRACE(realTime ? "updateRealTime" : "first frame only");
    engine::SceneObject* water = nullptr;
    WaterFiller& filler = AddFiller(FlatPicture(kGroundByte), &water);
    auto mesh = std::make_shared<gfx::Mesh>();
    const Vec3 positions[] = {{0, 0, 0}, {1, 0, 0}};
    // The UVs are the centres of pixels (5, 9) and (12, 3): the first is the one tapped below, the
    // second lies well away from it.
    const Vec2 uvs[] = {{5.5f / kSize, 9.5f / kSize}, {12.5f / kSize, 3.5f / kSize}};
    mesh->SetVertices(positions);
    mesh->SetUVs(0, std::span<const Vec2>(uvs));
    water->AddComponent<gfx::MeshRenderer>(mesh, nullptr);
    WaterDeformer& deformer = water->AddComponent<WaterDeformer>();
    deformer.settings.waterFiller = filler.HandleAs<WaterFiller>();
    deformer.settings.minHeight = 0.0f;
    // With a range of 0..2.55 the height is the level's byte divided by 100, so ground byte 100
    // stands at 1.0.
    deformer.settings.maxHeight = 2.55f;
    deformer.settings.updateRealTime = realTime;
    water->SetActive(true);
    fixture_.StepFrames(1);
    // With no height map set, the deformer must hand back the filler's own texture object, not a
    // copy, or later level changes would not reach it.
    ASSERT_EQ(deformer.HeightMap(), filler.GetWaterTexture());
    ASSERT_TRUE(deformer.mesh);
    EXPECT_FLOAT_EQ(deformer.mesh->Vertices()[0].y, 1.0f);

    Tap(ScreenOfPixel(5, 9));
    Tap(ScreenOfPixel(5, 9));
    // Two taps bring the byte to 151, hence 1.51 when the deformer keeps following. Otherwise the
    // mesh keeps the height of its first frame although the level image has changed.
    EXPECT_FLOAT_EQ(deformer.mesh->Vertices()[0].y, realTime ? 1.51f : 1.0f);
    EXPECT_FLOAT_EQ(deformer.mesh->Vertices()[1].y, 1.0f) << "a far vertex moved";
    // Removes this pass's filler and deformer, so the taps of the second pass act on fresh ones
    // alone.
    fixture_.Rt().DestroyImmediate(*water);
  }
}

}  // namespace
}  // namespace Tessarin::Miniva
