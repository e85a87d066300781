// Render targets: format round trips, multiple targets, blits, the active stack and the pool.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "gl_environment.h"

namespace engine::gfx {
namespace {

using testing::GlTest;
using testing::kFullScreenVertex;

// A value per texel that tells texels and channels apart; floats leave 0..1 and go negative.
Vec4 Pattern(int x, int y, bool floatRange) {
  // The divisors fit an 8 x 6 target: x reaches 7, y reaches 5 and their sum 12, so every channel
  // stays within 0..1 before scaling.
  Vec4 v(static_cast<float>(x) / 7.0f, static_cast<float>(y) / 5.0f, static_cast<float>(x + y) / 12.0f, 0.75f);
  // Stretches 0..1 to -10..30; the constant alpha becomes 0.75 * 40 - 10 = 20.
  if (floatRange) v = v * 40.0f - Vec4(10.0f);
  return v;
}

// The GPU side of Pattern(): both formulas have to change together. Fragment coordinates lie at
// pixel centres, so floor() turns 3.5 into the texel index 3. Scale and offset choose between the
// plain 0..1 range and the stretched one.
const char* kPatternShader = R"(
#pragma stage fragment
uniform float _Scale;
uniform float _Offset;
out vec4 o_color;
void main() {
  vec2 p = floor(gl_FragCoord.xy);
  o_color = vec4(p.x / 7.0, p.y / 5.0, (p.x + p.y) / 12.0, 0.75) * _Scale + _Offset;
}
)";

// One row of the format test. For half-float formats the tolerance is a lower limit, since the
// test widens it for large values.
struct FormatCase {
  TextureFormat format;
  float tolerance;  // absolute
};

class RenderTargetFormat : public GlTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RenderTargetFormat, PassWritesAndReadBackReturnsEveryTexelAndChannel) {
  const FormatCase c = GetParam();
  if (!device_->IsRenderable(c.format)) GTEST_SKIP() << FormatName(c.format) << " is not renderable here";
  auto shader = MakeShader("Pattern", std::string(kFullScreenVertex) + kPatternShader);
  ASSERT_TRUE(shader);
  Material m(shader);
  const bool isFloat = IsFloatFormat(c.format);
  // 40 and -10 repeat the constants in Pattern(); with 1 and 0 the shader output stays in 0..1 for
  // the normalised formats.
  m.SetFloat("_Scale", isFloat ? 40.0f : 1.0f);
  m.SetFloat("_Offset", isFloat ? -10.0f : 0.0f);
  auto target = device_->CreateRenderTarget({.width = 8, .height = 6, .format = c.format});
  ASSERT_TRUE(target.Ok()) << target.Error();
  device_->PushActive(target.Value());
  ASSERT_TRUE(device_->DrawFullScreen(m, 0, {}, "Pattern"));
  // The read-back buffer is RGBA32F whatever the target holds, so one comparison loop serves
  // formats with one, two or four channels.
  CpuTexture out(8, 6, TextureFormat::RGBA32F);
  ASSERT_TRUE(device_->ReadPixels({0, 0, 8, 6}, out).Ok());
  device_->PopActive();
  const int channels = ChannelCount(c.format);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(::testing::Message() << FormatName(c.format) << " texel " << x << "," << y);
      Vec4 expected = Pattern(x, y, isFloat);
      if (!isFloat) expected = glm::clamp(expected, 0.0f, 1.0f);
      const Vec4 got = out.GetPixel(x, y).ToVec4();
      for (int k = 0; k < 4; ++k) {
        // Channels the format lacks read 0, alpha 1.
        const float want = k < channels ? expected[k] : (k == 3 ? 1.0f : 0.0f);
        // A half float keeps 11 significant bits, so its error grows with the value. For an
        // expected 20 the allowance is 0.02, while near zero the fixed 1e-3 applies.
        const float tol = IsHalfFormat(c.format) ? std::max(c.tolerance, std::fabs(want) * 1e-3f) : c.tolerance;
        EXPECT_NEAR(got[k], want, tol) << "channel " << k;
      }
    }
  device_->DestroyRenderTarget(target.Value());
}

// Rounding to 8 bits is off by at most 0.5/255, so 0.6/255 leaves a small margin but still catches
// a result that is one step wrong. The format name becomes part of the test name, which GoogleTest
// requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LiquidFormats, RenderTargetFormat,
                         ::testing::Values(FormatCase{TextureFormat::RGBA32F, 1e-5f}, FormatCase{TextureFormat::RGBA16F, 1e-3f},
                                           FormatCase{TextureFormat::RG32F, 1e-5f}, FormatCase{TextureFormat::RG16F, 1e-3f},
                                           FormatCase{TextureFormat::R32F, 1e-5f}, FormatCase{TextureFormat::R16F, 1e-3f},
                                           FormatCase{TextureFormat::RGBA8, 0.6f / 255.0f},
                                           FormatCase{TextureFormat::RG8, 0.6f / 255.0f},
                                           FormatCase{TextureFormat::R8, 0.6f / 255.0f}),
                         [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(FormatName(p.param.format)); });

using RenderTargetTest = GlTest;

TEST_F(RenderTargetTest, FourTargetsOfMixedFormatsReceiveTheirOwnOutputsInOneDraw) {
  if (!device_->IsRenderable(TextureFormat::RGBA32F) || device_->Caps().maxDrawBuffers < 4)
    GTEST_SKIP() << "needs float targets and 4 draw buffers";
  auto shader = MakeShader("Mrt", std::string(kFullScreenVertex) + R"(
#pragma stage fragment
layout(location = 0) out vec4 o0;
layout(location = 1) out vec4 o1;
layout(location = 2) out vec4 o2;
layout(location = 3) out vec4 o3;
void main() {
  float x = floor(gl_FragCoord.x);
  o0 = vec4(x, -2.5, 100.0, 0.5);
  o1 = vec4(x * 0.5, 3.0, 0.0, 0.0);
  o2 = vec4(-x, 0.0, 0.0, 0.0);
  o3 = vec4(0.2, 0.4, 0.6, 0.8);
}
)");
  ASSERT_TRUE(shader);
  Material m(shader);
  // The formats have four, two, one and four channels, so outputs that are swapped or sent to the
  // wrong attachment do not match.
  const TextureFormat formats[4] = {TextureFormat::RGBA32F, TextureFormat::RG16F, TextureFormat::R32F, TextureFormat::RGBA8};
  RenderTarget targets[4];
  for (int i = 0; i < 4; ++i) targets[i] = device_->Pool().Get({.width = 4, .height = 2, .format = formats[i]}, "mrt");
  device_->PushActive(targets, targets[0]);
  ASSERT_TRUE(device_->DrawFullScreen(m));
  device_->PopActive();
  // Values for texel x = 3, such as 3 * 0.5 = 1.5 for the second output. The shader writes alpha 0
  // to the second and third outputs; the expected 1 comes from reading a channel their formats do
  // not have.
  const Vec4 expected[4] = {{3, -2.5f, 100, 0.5f}, {1.5f, 3, 0, 1}, {-3, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(::testing::Message() << "target " << i << " " << FormatName(formats[i]));
    CpuTexture out(4, 2, TextureFormat::RGBA32F);
    // ReadPixels() reads the active target, so each one is made active by itself before it is
    // read.
    device_->PushActive(targets[i]);
    ASSERT_TRUE(device_->ReadPixels({0, 0, 4, 2}, out).Ok());
    device_->PopActive();
    const Vec4 got = out.GetPixel(3, 1).ToVec4();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[i][k], 1.0f / 255.0f) << "channel " << k;
    EXPECT_TRUE(device_->Pool().Release(targets[i]));
  }
}

TEST_F(RenderTargetTest, BlitCopiesATextureTexelForTexel) {
  // Red rises with x and green with y, so a mirrored, flipped or shifted copy would not match.
  CpuTexture src(5, 3, TextureFormat::RGBA8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.SetPixel(x, y, Color(x / 4.0f, y / 2.0f, 0.2f, 1.0f - x * 0.1f));
  // Point filtering keeps neighbours from being mixed, which the byte-for-byte comparison below
  // depends on.
  auto tex = device_->CreateTexture(src, FilterMode::Point);
  ASSERT_TRUE(tex.Ok()) << tex.Error();
  RenderTarget dst = device_->Pool().Get({.width = 5, .height = 3});
  ASSERT_TRUE(device_->Blit(TextureBinding{.texture = tex.Value()}, dst));
  CpuTexture out(5, 3, TextureFormat::RGBA8);
  device_->PushActive(dst);
  ASSERT_TRUE(device_->ReadPixels({0, 0, 5, 3}, out).Ok());
  device_->PopActive();
  EXPECT_TRUE(std::equal(src.RawData().begin(), src.RawData().end(), out.RawData().begin()));
  device_->Pool().Release(dst);
  device_->DestroyTexture(tex.Value());
}

TEST_F(RenderTargetTest, RegionUploadChangesOnlyTheRectangle) {
  CpuTexture black(6, 5, TextureFormat::RGBA8);
  black.Fill(Color(0, 0, 0, 1));
  auto tex = device_->CreateTexture(black, FilterMode::Point);
  ASSERT_TRUE(tex.Ok()) << tex.Error();
  CpuTexture img(6, 5, TextureFormat::RGBA8);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) img.SetPixel(x, y, Color(x / 5.0f, y / 4.0f, 1, 1));
  // The image is as large as the texture and the rectangle applies to both: columns 2 to 4 and
  // rows 1 to 2 are taken from the same place in img.
  ASSERT_TRUE(device_->UploadTexture(tex.Value(), img, IntRect{2, 1, 3, 2}).Ok());
  // 4 + 3 = 7 exceeds the width of 6. The refusal must also write nothing, which the loop below
  // confirms by finding column 5 still black.
  EXPECT_FALSE(device_->UploadTexture(tex.Value(), img, IntRect{4, 1, 3, 2}).Ok()) << "a rectangle past the edge";
  RenderTarget dst = device_->Pool().Get({.width = 6, .height = 5});
  ASSERT_TRUE(device_->Blit(TextureBinding{.texture = tex.Value()}, dst));
  CpuTexture out(6, 5, TextureFormat::RGBA8);
  device_->PushActive(dst);
  ASSERT_TRUE(device_->ReadPixels({0, 0, 6, 5}, out).Ok());
  device_->PopActive();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(out.GetPixel(x, y), inside ? img.GetPixel(x, y) : black.GetPixel(x, y));
    }
  device_->Pool().Release(dst);
  device_->DestroyTexture(tex.Value());
}

TEST_F(RenderTargetTest, NestedPushActiveRestoresTheTargetActiveBeforeTheFirstPush) {
  // Three different sizes let ActiveSize() tell which target is active.
  RenderTarget a = device_->Pool().Get({.width = 2, .height = 2});
  RenderTarget b = device_->Pool().Get({.width = 3, .height = 3});
  RenderTarget before = device_->Pool().Get({.width = 4, .height = 4});
  // SetActive() replaces the current target without adding to the stack, so this is the one the
  // first push has to save and the last pop has to bring back.
  device_->SetActive(before);
  device_->PushActive(a);
  device_->PushActive(b);
  EXPECT_EQ(device_->ActiveSize(), IVec2(3, 3));
  device_->PopActive();
  EXPECT_EQ(device_->Active().colors.at(0), a);
  device_->PopActive();
  ASSERT_EQ(device_->Active().colors.size(), 1u);
  EXPECT_EQ(device_->Active().colors[0], before);
  EXPECT_EQ(device_->ActiveSize(), IVec2(4, 4));
  // Detaches the target before it returns to the pool, so that no released target stays active.
  device_->SetActive(RenderTarget{});
  for (RenderTarget t : {a, b, before}) device_->Pool().Release(t);
}

TEST_F(RenderTargetTest, PingPongStepsCreateNoTexturesAfterWarmUp) {
  auto shader = MakeShader("Step", std::string(kFullScreenVertex) + R"(
#pragma stage fragment
uniform sampler2D _State;
out vec4 o_color;
void main() { o_color = texelFetch(_State, ivec2(gl_FragCoord.xy), 0) + vec4(1.0); }
)");
  ASSERT_TRUE(shader);
  Material m(shader);
  const RenderTargetDesc desc{.width = 16, .height = 16, .format = TextureFormat::RGBA32F};
  if (!device_->IsRenderable(desc.format)) GTEST_SKIP() << "RGBA32F not renderable";
  RenderTarget state = device_->Pool().Get(desc, "state");
  device_->PushActive(state);
  // A pooled target may still hold old content, and the count at the end only works from zero.
  device_->Clear(true, false, Color(0, 0, 0, 0));
  device_->PopActive();
  auto step = [&] {
    // The next target is taken while the state is still on loan, so the two are different
    // textures: the shader must not sample the texture it writes to. Releasing the old state after
    // the draw lets the following step pick it up again.
    RenderTarget next = device_->Pool().Get(desc, "next");
    m.SetTexture("_State", state);
    device_->PushActive(next);
    device_->DrawFullScreen(m, 0, {}, "Step");
    device_->PopActive();
    EXPECT_TRUE(device_->Pool().Release(state));
    state = next;
  };
  // Two steps bring the pool to its steady state: the first needs a second texture, the next
  // reuses the one just released.
  step();
  step();
  const auto poolCreated = device_->Pool().CreatedTextureCount();
  // The device's own counter also catches textures that are created without going through the
  // pool.
  const auto deviceCreated = device_->Stats().texturesCreated;
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(device_->Pool().CreatedTextureCount(), poolCreated);
  EXPECT_EQ(device_->Stats().texturesCreated, deviceCreated);
  CpuTexture out(16, 16, TextureFormat::RGBA32F);
  device_->PushActive(state);
  ASSERT_TRUE(device_->ReadPixels({0, 0, 16, 16}, out).Ok());
  device_->PopActive();
  // Each step adds 1 to the cleared state: 2 warm-up steps and 10 counted ones give 12.
  EXPECT_FLOAT_EQ(out.GetPixel(9, 4).r, 12.0f);
  device_->Pool().Release(state);
}

TEST_F(RenderTargetTest, PoolRefusesDoubleReleaseAndStaleHandlesOfReusedTargets) {
  LogCapture log;
  const RenderTargetDesc desc{.width = 8, .height = 8};
  RenderTarget first = device_->Pool().Get(desc);
  // The colour texture has a handle of its own, and it must expire together with the target even
  // though the pool keeps the target for reuse.
  TextureHandle firstColor = device_->ColorTexture(first);
  ASSERT_TRUE(device_->Pool().Release(first));
  EXPECT_FALSE(device_->IsValid(first));
  EXPECT_FALSE(device_->IsValid(firstColor));
  RenderTarget second = device_->Pool().Get(desc);
  // Both handles now share an index, so the index alone cannot tell the expired one from the
  // current one.
  EXPECT_EQ(second.index, first.index) << "the released target is reused";
  // The old handle must not release the target now lent to someone else.
  EXPECT_FALSE(device_->Pool().Release(first));
  EXPECT_TRUE(device_->IsValid(second));
  EXPECT_TRUE(device_->Pool().Release(second));
  EXPECT_FALSE(device_->Pool().Release(second));
  // One error for the old handle and one for releasing the second target twice. The valid releases
  // log none.
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "RenderTargetPool::Release()"));
  EXPECT_TRUE(device_->Pool().Release(RenderTarget{})) << "releasing nothing is a no-op";
}

TEST_F(RenderTargetTest, PoolMatchesOnTheWholeDescriptor) {
  RenderTarget a = device_->Pool().Get({.width = 8, .height = 8});
  // Leaves a free 8 x 8 target in the pool. A match on size alone would hand it out again below,
  // and the indices would be equal.
  device_->Pool().Release(a);
  RenderTarget withDepth = device_->Pool().Get({.width = 8, .height = 8, .depth = DepthFormat::Depth24});
  RenderTarget otherFormat = device_->Pool().Get({.width = 8, .height = 8, .format = TextureFormat::R8});
  EXPECT_NE(withDepth.index, a.index);
  EXPECT_NE(otherFormat.index, a.index);
  EXPECT_TRUE(device_->DepthTexture(withDepth));
  device_->Pool().Release(withDepth);
  device_->Pool().Release(otherFormat);
}

TEST_F(RenderTargetTest, InvalidDescriptorsFailWithTheReason) {
  // One texel above the device limit, so the test holds whatever the limit is.
  auto tooBig = device_->CreateRenderTarget({.width = device_->Caps().maxTextureSize + 1, .height = 4});
  ASSERT_FALSE(tooBig.Ok());
  EXPECT_NE(tooBig.Error().find("size"), std::string::npos) << tooBig.Error();
  auto empty = device_->CreateRenderTarget({.width = 0, .height = 4});
  EXPECT_FALSE(empty.Ok());
}

TEST_F(RenderTargetTest, CapabilitiesReportTheLiquidFormats) {
  const DeviceCaps& caps = device_->Caps();
  // GLES 3 itself guarantees a texture size of at least 2048 and at least 4 draw buffers.
  EXPECT_GE(caps.maxTextureSize, 2048);
  EXPECT_GE(caps.maxDrawBuffers, 4);
  // Rendering to 32-bit float and filtering it are optional in GLES, so these lines only require
  // the format queries to agree with the capability flags. RGBA8 rendering and RGBA16F filtering
  // are core features and must be there.
  EXPECT_EQ(device_->IsRenderable(TextureFormat::RGBA32F), caps.colorBufferFloat);
  EXPECT_EQ(device_->IsFilterable(TextureFormat::R32F), caps.floatLinear);
  EXPECT_TRUE(device_->IsRenderable(TextureFormat::RGBA8));
  EXPECT_TRUE(device_->IsFilterable(TextureFormat::RGBA16F));
}

}  // namespace
}  // namespace engine::gfx
