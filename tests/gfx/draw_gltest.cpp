// Drawing meshes into targets: rasterised pixels against expected ones, depth, blending,
// morphing and error reporting by pass name.
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include "engine/core/log.h"
#include "gl_environment.h"

namespace engine::gfx {
namespace {

using testing::GlTest;

// Every test draws into a 16 x 16 target already cleared to opaque black, at one world unit per
// pixel. The target stays active from SetUp to TearDown, so draws, clears and reads need no
// binding of their own.
class DrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Without a device there is nothing to load or draw into; TearDown makes the same check.
    if (device_ == nullptr) return;
    auto shader = device_->LoadShader("engine/Unlit");
    ASSERT_TRUE(shader.Ok()) << shader.Error();
    unlit_ = shader.Value();
    target_ = device_->Pool().Get({.width = 16, .height = 16, .depth = DepthFormat::Depth24}, "draw");
    device_->PushActive(target_);
    device_->Clear(true, true, Color(0, 0, 0, 1));
    // View space = world; x, y in -8..8 map to the 16 pixels; z from -10 (near) to 10.
    device_->SetViewProjection(Mat4(1.0f), glm::ortho(-8.0f, 8.0f, -8.0f, 8.0f, -10.0f, 10.0f), Vec3(0.0f));
  }
  void TearDown() override {
    // The target is tested too, because a failed shader load leaves SetUp before one is taken, and
    // then there is nothing to pop or release.
    if (device_ != nullptr && target_) {
      // Popped before it is released, so that the pool does not get back a target that is still
      // active.
      device_->PopActive();
      device_->Pool().Release(target_);
    }
    GlTest::TearDown();
  }
  // Reads the active target, so it has to be called while target_ is pushed. A failed read is
  // recorded as a test failure but does not stop the test.
  CpuTexture Read() {
    CpuTexture out(16, 16);
    EXPECT_TRUE(device_->ReadPixels({0, 0, 16, 16}, out).Ok());
    return out;
  }
  // A quad of size w x h with its lower-left corner at pixel (x, y), at depth z (toward the viewer is +z).
  static Mat4 QuadAt(float x, float y, float w, float h, float z) {
    // The scale applies first, then the move to the centre. QuadAt(4, 2, 6, 3, 0) is centred at
    // (-1, -4.5) and spans x from -4 to 2, which is pixels 4 to 9.
    return glm::translate(Mat4(1.0f), Vec3(x - 8.0f + w / 2, y - 8.0f + h / 2, z)) * glm::scale(Mat4(1.0f), Vec3(w, h, 1));
  }
  std::shared_ptr<Shader> unlit_;
  RenderTarget target_;
  Mesh quad_ = Mesh::Quad();
};

TEST_F(DrawTest, AQuadCoversExactlyItsPixels) {
  Material m(unlit_);
  m.SetColor("_Color", Color(1.0f, 0.5f, 0.25f, 1.0f));
  ASSERT_TRUE(device_->DrawMeshImmediate(quad_, QuadAt(4, 2, 6, 3, 0), m));
  const CpuTexture img = Read();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      // The upper bounds are exclusive: 4 + 6 = 10 and 2 + 3 = 5. The quad's edges fall between
      // pixel centres, so no pixel's coverage depends on a tie.
      const bool inside = x >= 4 && x < 10 && y >= 2 && y < 5;
      const Color want = inside ? Color(1.0f, 0.5f, 0.25f, 1.0f) : Color(0, 0, 0, 1);
      const Color got = img.GetPixel(x, y);
      EXPECT_NEAR(got.r, want.r, 1.0f / 255);
      EXPECT_NEAR(got.g, want.g, 1.0f / 255);
      EXPECT_NEAR(got.b, want.b, 1.0f / 255);
    }
}

TEST_F(DrawTest, NearerSurfacesWinWhateverTheDrawOrder) {
  Material red(unlit_), blue(unlit_);
  red.SetColor("_Color", Color(1, 0, 0, 1));
  blue.SetColor("_Color", Color(0, 0, 1, 1));
  device_->DrawMeshImmediate(quad_, QuadAt(0, 0, 8, 8, 1.0f), red);   // near
  device_->DrawMeshImmediate(quad_, QuadAt(4, 4, 8, 8, -1.0f), blue);  // far, drawn later
  const CpuTexture img = Read();
  // Both quads cover pixels 4 to 7 in x and y. Red keeps (5, 5) only if the depth test rejects the
  // later blue draw, while (10, 10) lies in blue alone.
  EXPECT_EQ(img.GetPixel(5, 5), Color(1, 0, 0, 1));
  EXPECT_EQ(img.GetPixel(10, 10), Color(0, 0, 1, 1));
}

TEST_F(DrawTest, TransparentMaterialsBlendOverWhatIsBehind) {
  Material back(unlit_), glass(unlit_);
  back.SetColor("_Color", Color(0, 0, 1, 1));
  glass.SetColor("_Color", Color(1, 0, 0, 0.25f));
  glass.SetBlendMode(BlendMode::Alpha);
  glass.SetDepthWrite(false);
  glass.SetRenderQueue(RenderQueue::Transparent);
  EXPECT_TRUE(glass.IsTransparent());
  // The opaque quad has to come first, since blending mixes with what the target already holds.
  device_->DrawMeshImmediate(quad_, QuadAt(0, 0, 16, 16, 0), back);
  device_->DrawMeshImmediate(quad_, QuadAt(0, 0, 8, 16, 1), glass);
  const CpuTexture img = Read();
  const Color mixed = img.GetPixel(3, 3);
  // 0.25 of red over 0.75 of the blue behind it; x = 12 lies outside the glass, which ends at
  // pixel 7.
  EXPECT_NEAR(mixed.r, 0.25f, 1.5f / 255);
  EXPECT_NEAR(mixed.b, 0.75f, 1.5f / 255);
  EXPECT_EQ(img.GetPixel(12, 3), Color(0, 0, 1, 1));
}

TEST_F(DrawTest, MorphedPositionsMoveTheMeshAndThePlainDrawStaysPut) {
  Mesh mesh = Mesh::Quad();
  BlendShape up{.name = "up", .deltaVertices = std::vector<Vec3>(4, Vec3(0.0f, 1.0f, 0.0f))};
  ASSERT_TRUE(mesh.AddBlendShape(up));
  Material m(unlit_);
  m.SetColor("_Color", Color(1, 1, 1, 1));
  std::vector<Vec3> v, n;
  // Weights are percentages, so 100 applies the whole delta of one unit.
  const float weights[] = {100.0f};
  // The morphed vertices go into v and n and leave the mesh itself alone, which the plain draw
  // below relies on.
  mesh.Morph(weights, v, n);
  const Mat4 place = QuadAt(0, 0, 4, 4, 0);  // morph moves one unit = 4 pixels up
  ASSERT_TRUE(device_->DrawMeshMorphed(mesh, v, n, place, m, 0, -1, nullptr));
  CpuTexture img = Read();
  // Moved up by 4 pixels, the quad covers rows 4 to 7 instead of 0 to 3, so row 1 is empty and row
  // 5 is filled.
  EXPECT_EQ(img.GetPixel(1, 1), Color(0, 0, 0, 1));
  EXPECT_EQ(img.GetPixel(1, 5), Color(1, 1, 1, 1));
  // Without this clear the morphed quad would still be visible at (1, 5).
  device_->Clear(true, true, Color(0, 0, 0, 1));
  ASSERT_TRUE(device_->DrawMeshImmediate(mesh, place, m));
  img = Read();
  EXPECT_EQ(img.GetPixel(1, 1), Color(1, 1, 1, 1));
  EXPECT_EQ(img.GetPixel(1, 5), Color(0, 0, 0, 1));
}

TEST_F(DrawTest, SixteenAndThirtyTwoBitIndicesAndSubMeshesDrawTheSame) {
  Material m(unlit_);
  m.SetColor("_Color", Color(0, 1, 0, 1));
  for (IndexFormat format : {IndexFormat::UInt16, IndexFormat::UInt32}) {
    SCOPED_TRACE(format == IndexFormat::UInt16 ? "16-bit" : "32-bit");
    Mesh mesh = Mesh::Quad();
    mesh.SetIndexFormat(format);
    // The two triangles share the diagonal through vertices 0 and 2, one sub-mesh on each side of
    // it.
    const std::uint32_t first[] = {0, 1, 2};
    const std::uint32_t second[] = {0, 2, 3};
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetTriangleIndices(first, 0));
    ASSERT_TRUE(mesh.SetTriangleIndices(second, 1));
    // Also removes the full quad drawn for the previous index format, which would otherwise hide a
    // wrong sub-mesh.
    device_->Clear(true, true, Color(0, 0, 0, 1));
    device_->DrawMeshImmediate(mesh, QuadAt(0, 0, 16, 16, 0), m, 0, 1);
    CpuTexture img = Read();
    EXPECT_EQ(img.GetPixel(2, 13), Color(0, 1, 0, 1)) << "upper-left triangle is sub-mesh 1";
    EXPECT_EQ(img.GetPixel(13, 2), Color(0, 0, 0, 1));
    // With the trailing arguments left out both sub-meshes are drawn, which fills the lower-right
    // half as well.
    device_->DrawMeshImmediate(mesh, QuadAt(0, 0, 16, 16, 0), m);
    img = Read();
    EXPECT_EQ(img.GetPixel(13, 2), Color(0, 1, 0, 1));
  }
}

TEST_F(DrawTest, GlErrorsAreReportedOnceWithTheScopeName) {
  LogCapture log;
  {
    PassScope outer(*device_, "RivoSimulation");
    PassScope scope(*device_, "FluidForces");
    glEnable(0xFFFFu);  // GL_INVALID_ENUM, as a faulty pass would leave behind
  }
  // The inner scope ends first and reports the error under the joined names. Reading a GL error
  // clears it, so the outer scope finds nothing to report again.
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "RivoSimulation/FluidForces"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "GL_INVALID_ENUM"));
  EXPECT_TRUE(device_->CheckErrors("after"));
}

}  // namespace
}  // namespace engine::gfx
