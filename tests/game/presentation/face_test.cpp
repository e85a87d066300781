// The animated face on the catalogue's face mesh: a mood change eases brows ahead of mouth and
// squint and holds the target from 0.35 s on, shut eyes and mouth shapes reach the mesh's
// shapes and the renderer's properties, blinking keeps its timing, and the atlas values of a
// UI image.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "game/content/item_meshes.h"
#include "game/presentation/costumer_face.h"
#include "game/presentation/send_atlas_texcoord_to_shader.h"

namespace {

using engine::gfx::MeshRenderer;
namespace content = Tessarin::Miniva::Content;

// Seven of these frames make 0.35 s, so the checks on a mood change can count whole frames.
constexpr float kFrame = 0.05f;

// The head carries costumer_face and its child carries the renderer, joined only by the handle in
// _myrenderer. Both objects live in the fixture's runtime, so the two raw pointers are good only
// as long as the fixture is.
class Face : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SceneObject& head = Rt().CreateObject("Head");
    engine::SceneObject& faceObject = Rt().CreateObject("Face", &head.Transform());
    renderer = &faceObject.AddComponent<MeshRenderer>();
    renderer->settings.mesh = std::make_shared<engine::gfx::Mesh>(content::BuildFaceMesh(0.1f));
    face = &head.AddComponent<costumer_face>();
    face->settings._myrenderer = renderer->HandleAs<MeshRenderer>();
    // A straight line: the curve value is the time's share, which the checks below use.
    face->settings._expressionTween = engine::AnimationCurve::Linear(0, 0, 1, 1);
    fixture.StepFrames(1);
  }
  engine::Runtime& Rt() { return fixture.Rt(); }
  // Goes through the mesh to turn the name into an index, so checks by name do not depend on the
  // order in which the mesh lists its shapes.
  float Shape(const char* name) const { return renderer->GetBlendShapeWeight(renderer->settings.mesh->FindBlendShape(name)); }
  // The fallback of -9 matches no cell used here. A zero fallback would look like the Happy
  // mouth's cell and hide a property that was never set.
  engine::Vec4 MouthCell() const { return renderer->Properties().GetVector("_mouthVal", engine::Vec4(-9.0f)); }

  engine::testkit::EngineFixture fixture{{.frameTime = kFrame}};
  MeshRenderer* renderer = nullptr;
  costumer_face* face = nullptr;
};

TEST_F(Face, AHappyMoodShutsTheEyesAtOnceMovesBrowsFirstAndHoldsItsShapes) {
  EXPECT_EQ(MouthCell(), engine::Vec4(0, 0, 0, 0)) << "Default: the Happy mouth's cell";
  face->settings.mood = Mood::Happy;
  fixture.StepFrames(1);  // the mood is picked up; the routine has set its first weights
  EXPECT_EQ(renderer->Properties().GetFloat("_blink", -1.0f), 1.0f) << "eyes shut at once";
  EXPECT_TRUE(face->EyesOverwritten());
  EXPECT_EQ(MouthCell(), engine::Vec4(1, 0, 0, 0)) << "Joyful's cell";
  EXPECT_EQ(Shape("MouthJoyful"), 100.0f);
  EXPECT_EQ(Shape("EyesClosed"), 100.0f);
  // Frame by frame until 0.35 s: brows at min(1.5 c, 1) of the way, mouth and squint at c.
  const Expression& happy = costumer_face::MoodExpressions().at(Mood::Happy);
  // With c = frame * 0.05 / 0.35, frame 2 gives c = 0.286 and b = 0.429, so a brow bound for -50
  // stands at -21.4 while a mouth bound for 50 stands at 14.3. From frame 5 on, 1.5 c is above 1
  // and the brows are already there.
  for (int frame = 1; frame < 7; ++frame) {
    fixture.StepFrames(1);
    const float c = std::min(1.0f, static_cast<float>(frame) * kFrame / costumer_face::kExpressionSeconds);
    SCOPED_TRACE(frame);
    const float b = std::min(1.0f, 1.5f * c);
    EXPECT_NEAR(renderer->GetBlendShapeWeight(0), b * happy.browL, 1e-3f);
    EXPECT_NEAR(renderer->GetBlendShapeWeight(1), b * happy.browR, 1e-3f);
    EXPECT_NEAR(renderer->GetBlendShapeWeight(2), c * happy.mouthOpen, 1e-3f);
    // The squint is read from the face and not from the renderer, because shut eyes put their own
    // value into the renderer's shape 3.
    EXPECT_NEAR(face->ExpressionWeight(3), c * happy.squint, 1e-3f);
    // Magnitudes are compared because the brows run to -50 while the mouth runs to 50.
    EXPECT_GE(std::fabs(renderer->GetBlendShapeWeight(0)), std::fabs(renderer->GetBlendShapeWeight(2))) << "brows lead";
  }
  // The loop ended at 0.30 s. The first of these frames reaches 0.35 s and the other two show that
  // the shapes stay where they are.
  fixture.StepFrames(3);
  EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(0), -50.0f);
  EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(1), -50.0f);
  EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(2), 50.0f);
  EXPECT_FLOAT_EQ(face->ExpressionWeight(3), 60.0f);
  // Shut eyes are the squint carried to a line.
  EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(3), content::kFaceClosedSquint);
  // No blink opens eyes the expression holds shut.
  fixture.StepSeconds(25.0f);
  // On open eyes two blinks would have come due in those 25 s: one at 10 s and the next at most
  // about 11.5 s later.
  EXPECT_EQ(renderer->Properties().GetFloat("_blink", -1.0f), 1.0f);

  // Leaving a mood that shuts the eyes must also undo it: the overwrite ends, and the old mouth
  // shape returns to 0 so that two mouths are never blended.
  face->settings.mood = Mood::Unimpressed;
  fixture.StepSeconds(0.5f);
  EXPECT_FALSE(face->EyesOverwritten());
  EXPECT_EQ(MouthCell(), engine::Vec4(0, -1, 0, 0));
  EXPECT_EQ(Shape("MouthUnimpressed"), 100.0f);
  EXPECT_EQ(Shape("MouthJoyful"), 0.0f);
  EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(2), -40.0f);
}

TEST_F(Face, BlinksAfterTheIntervalThenWithARandomOffset) {
  std::vector<double> shuts;
  bool wasShut = false;
  for (int frame = 0; frame < static_cast<int>(45.0f / kFrame); ++frame) {
    fixture.StepFrames(1);
    const bool shut = face->Eyes() > 0.5f;
    // Only the change from open to shut is recorded. A blink of 0.1 s spans about two frames and
    // would otherwise be counted twice.
    if (shut && !wasShut) shuts.push_back(Rt().Time().Time());
    wasShut = shut;
  }
  // Fatal, because shuts[0] below would read past the end of an empty vector.
  ASSERT_GE(shuts.size(), 3u);
  EXPECT_NEAR(shuts[0], 10.0, kFrame * 1.5) << "the first blink after the interval";
  for (std::size_t i = 1; i < shuts.size(); ++i) {
    const double gap = shuts[i] - shuts[i - 1];
    // A shut is noticed only at a frame's end, so the limits of 9 and 11.5 s are widened by whole
    // frames.
    EXPECT_GE(gap, 9.0 - kFrame) << i;
    EXPECT_LE(gap, 11.5 + 2 * kFrame) << i;
  }
  // A blink lasts 0.1 s and ends open.
  EXPECT_EQ(renderer->Properties().GetFloat("_blink", -1.0f), face->Eyes());
}

TEST_F(Face, EveryMoodReachesItsTableValuesAndMouthCell) {
  // The same face goes through the moods without a reset, so each step also checks that nothing of
  // the previous mood is left over.
  for (const auto& [mood, e] : costumer_face::MoodExpressions()) {
    SCOPED_TRACE(static_cast<int>(mood));
    face->settings.mood = mood;
    fixture.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(0), e.browL);
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(1), e.browR);
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(2), e.mouthOpen);
    EXPECT_FLOAT_EQ(face->ExpressionWeight(3), e.squint);
    const engine::Vec2 cell = costumer_face::MouthCells().at(e.mouthType);
    EXPECT_EQ(MouthCell(), engine::Vec4(cell, 0, 0));
    // Exactly one of the five mouth shapes may be fully on. Happy has no shape of its own and is
    // told by its cell alone, so it expects none.
    int shapesOn = 0;
    for (int s = content::kFaceFirstMouthShape; s < content::kFaceFirstMouthShape + 5; ++s)
      shapesOn += renderer->GetBlendShapeWeight(s) == 100.0f;
    EXPECT_EQ(shapesOn, e.mouthType == MouthType::Happy ? 0 : 1);
  }
}

TEST(AtlasTexcoord, TheShownPartOfTheAtlasAndTheMaskReachTheImagesOwnMaterial) {
  engine::testkit::EngineFixture fixture;
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(fixture.Rt(), "Canvas");
  engine::ui::Image& image = engine::ui::CreateImage(canvas.Object(), "Icon", {});
  auto shared = std::make_shared<engine::gfx::Material>(nullptr, "Mask UI");
  image.settings.material = shared;
  SendAtlasTexcoordToShader& modifier = image.Object().AddComponent<SendAtlasTexcoordToShader>();
  modifier.settings.maskSprite.texture = engine::gfx::TextureHandle{7, 1};
  // The rectangle becomes two corners, not a corner and a size: u runs from 256/1024 = 0.25 to
  // 512/1024 = 0.5 and v from 0 to 256/512 = 0.5. A width in z would read 0.25.
  ShowSprite(image, {.texture = engine::gfx::TextureHandle{3, 1}, .rect = {256, 0, 256, 256}, .textureSize = {1024, 512}});
  fixture.StepFrames(1);
  ASSERT_NE(image.settings.material, shared) << "a material of its own";
  const std::shared_ptr<engine::gfx::Material> drawn = image.MaterialForRendering();
  ASSERT_EQ(drawn, image.settings.material);
  const engine::Vec4 uv = drawn->GetVector("_myUvRect");
  EXPECT_NEAR(uv.x, 0.25f, 1e-6f);
  EXPECT_NEAR(uv.y, 0.0f, 1e-6f);
  EXPECT_NEAR(uv.z, 0.5f, 1e-6f);
  EXPECT_NEAR(uv.w, 0.5f, 1e-6f);
  EXPECT_EQ(drawn->GetTexture("_myMask").texture, (engine::gfx::TextureHandle{7, 1}));
  EXPECT_FALSE(shared->GetVector("_myUvRect") != engine::Vec4(0.0f)) << "the shared material is untouched";
  // Showing another part rebuilds the values.
  ShowSprite(image, {.texture = engine::gfx::TextureHandle{3, 1}, .rect = {0, 256, 512, 256}, .textureSize = {1024, 512}});
  EXPECT_EQ(image.MaterialForRendering()->GetVector("_myUvRect"), engine::Vec4(0.0f, 0.5f, 0.5f, 1.0f));
  // A texture without a size gives zeros where the division would have no result.
  EXPECT_EQ(AtlasUvRect({1, 2, 3, 4}, {0, 0}), engine::Vec4(0.0f));
}

}  // namespace
