// Shader files: keyword variants and their cache, passes and their state, includes, error
// messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "gl_environment.h"

namespace engine::gfx {
namespace {

using testing::GlTest;
using testing::kFullScreenVertex;

using ShaderTest = GlTest;

// The target is cleared to half grey and DrawFullScreen's result is not checked here, so a draw
// that writes nothing reads back as 0.5 in each channel and fails the caller's colour check. The
// target is popped before it goes back to the pool, so it is no longer active when it is released.
Color DrawAndRead(GraphicsDevice& device, const Material& m, int pass = 0) {
  RenderTarget t = device.Pool().Get({.width = 2, .height = 2});
  device.PushActive(t);
  device.Clear(true, false, Color(0.5f, 0.5f, 0.5f, 0.5f));
  device.DrawFullScreen(m, pass);
  CpuTexture out(2, 2);
  device.ReadPixels({0, 0, 2, 2}, out);
  device.PopActive();
  device.Pool().Release(t);
  return out.GetPixel(1, 1);
}

// One source yields blue with no keyword, red with RED and green with GREEN, so the pixel colour
// tells which variant was drawn.
TEST_F(ShaderTest, KeywordsSelectCachedVariantsOfOneFile) {
  auto shader = MakeShader("Variants", std::string(kFullScreenVertex) + R"(
#pragma stage fragment
out vec4 o_color;
void main() {
#if defined(RED)
  o_color = vec4(1.0, 0.0, 0.0, 1.0);
#elif defined(GREEN)
  o_color = vec4(0.0, 1.0, 0.0, 1.0);
#else
  o_color = vec4(0.0, 0.0, 1.0, 1.0);
#endif
}
)");
  ASSERT_TRUE(shader);
  Material plain(shader), red(shader), green(shader);
  red.EnableKeyword("RED");
  green.EnableKeyword("GREEN");
  // This gives green a second keyword that the source does not test. The variants stay at three
  // (none, RED, GREEN), because such a keyword must not become part of what tells variants apart.
  green.EnableKeyword("NOT_IN_THE_FILE");
  EXPECT_EQ(DrawAndRead(*device_, plain), Color(0, 0, 1, 1));
  EXPECT_EQ(DrawAndRead(*device_, red), Color(1, 0, 0, 1));
  EXPECT_EQ(DrawAndRead(*device_, green), Color(0, 1, 0, 1));
  EXPECT_EQ(shader->VariantCount(), 3) << "a keyword the file never mentions makes no variant";
  // Each variant has been drawn once by now, so the six draws below must all be served from the
  // cache. Alternating two materials also shows that switching variants does not compile again.
  const auto compiles = device_->VariantCompileCount();
  for (int i = 0; i < 3; ++i) {
    DrawAndRead(*device_, red);
    DrawAndRead(*device_, plain);
  }
  EXPECT_EQ(device_->VariantCompileCount(), compiles);
  // Turning the keyword off must lead back to the plain variant, which shows that the material's
  // current keywords are looked up at each draw and not fixed at the first one.
  red.DisableKeyword("RED");
  EXPECT_EQ(DrawAndRead(*device_, red), Color(0, 0, 1, 1));
}

TEST_F(ShaderTest, PassesKeepTheirNamesAndStateAndDrawIndependently) {
  auto shader = MakeShader("Passes", R"(
uniform vec4 _Tint;
#pragma queue transparent
#pragma pass First
#pragma blend alpha
#pragma zwrite off
)" + std::string(kFullScreenVertex) + R"(
#pragma stage fragment
out vec4 o_color;
void main() { o_color = _Tint; }
#pragma pass Second
#pragma cull off
)" + kFullScreenVertex + R"(
#pragma stage fragment
out vec4 o_color;
void main() { o_color = vec4(1.0) - _Tint; }
)");
  ASSERT_TRUE(shader);
  ASSERT_EQ(shader->PassCount(), 2);
  EXPECT_EQ(shader->FindPass("Second"), 1);
  EXPECT_EQ(shader->Pass(0).blend, BlendMode::Alpha);
  EXPECT_FALSE(shader->Pass(0).depthWrite);
  EXPECT_EQ(shader->Pass(1).blend, BlendMode::Off);
  EXPECT_EQ(shader->Pass(1).cull, CullMode::Off);
  EXPECT_EQ(shader->Queue(), RenderQueue::Transparent);
  Material m(shader);
  m.SetColor("_Tint", Color(0.2f, 0.4f, 0.6f, 1.0f));
  // Full-screen passes ignore the pass's blend state.
  const Color first = DrawAndRead(*device_, m, 0);
  const Color second = DrawAndRead(*device_, m, 1);
  // The first pass writes the tint and the second writes one minus it: green is 0.4 and then 1 -
  // 0.4 = 0.6, and alpha is 1 - 1 = 0. The tolerance is one step of an 8-bit channel.
  EXPECT_NEAR(first.g, 0.4f, 1.0f / 255);
  EXPECT_NEAR(second.g, 0.6f, 1.0f / 255);
  EXPECT_NEAR(second.a, 0.0f, 1.0f / 255);
}

// OpenGL keeps uniform values in the program object until they are overwritten. Both materials use
// the same variant, so without a reset the second draw would show the values left by the first.
TEST_F(ShaderTest, UnsetVariablesReadZeroEvenAfterAnotherMaterialSetThem) {
  auto shader = MakeShader("Reset", std::string(kFullScreenVertex) + R"(
#pragma stage fragment
uniform vec4 _Value;
uniform float _Array[3];
out vec4 o_color;
void main() { o_color = _Value + vec4(_Array[0], _Array[1], _Array[2], 0.0); }
)");
  ASSERT_TRUE(shader);
  Material set(shader), unset(shader);
  set.SetVector("_Value", Vec4(0.5f, 0, 0, 1));
  const float arr[3] = {0.0f, 0.25f, 0.75f};
  set.SetFloatArray("_Array", arr);
  // The order matters: set has to draw first, so that there are values to leak. Its pixel is (0.5,
  // 0, 0, 1) + (0, 0.25, 0.75, 0), so red comes from the vector, and green and blue from array
  // elements 1 and 2.
  const Color a = DrawAndRead(*device_, set);
  EXPECT_NEAR(a.r, 0.5f, 1.0f / 255);
  EXPECT_NEAR(a.g, 0.25f, 1.0f / 255);
  EXPECT_NEAR(a.b, 0.75f, 1.0f / 255);
  EXPECT_EQ(DrawAndRead(*device_, unset), Color(0, 0, 0, 0));
}

// Each colour channel shows one layer. _A is set only globally (0.2), _B also on the material
// (0.4), and _C in all three places, where the override sheet's 0.8 must win.
TEST_F(ShaderTest, OverridesBeatTheMaterialWhichBeatsGlobals) {
  auto shader = MakeShader("Layers", std::string(kFullScreenVertex) + R"(
#pragma stage fragment
uniform vec4 _A;
uniform vec4 _B;
uniform vec4 _C;
out vec4 o_color;
void main() { o_color = vec4(_A.x, _B.x, _C.x, 1.0); }
)");
  ASSERT_TRUE(shader);
  Material m(shader);
  device_->Globals().SetVector("_A", Vec4(0.2f));
  device_->Globals().SetVector("_B", Vec4(0.2f));
  device_->Globals().SetVector("_C", Vec4(0.2f));
  m.SetVector("_B", Vec4(0.4f));
  m.SetVector("_C", Vec4(0.4f));
  PropertySheet block;
  block.SetVector("_C", Vec4(0.8f));
  RenderTarget t = device_->Pool().Get({.width = 1, .height = 1});
  device_->PushActive(t);
  device_->DrawFullScreen(m, 0, {}, "Layers", &block);
  CpuTexture out(1, 1);
  device_->ReadPixels({0, 0, 1, 1}, out);
  device_->PopActive();
  device_->Pool().Release(t);
  // Globals live on the device and not on the material, so they are removed lest another shader on
  // this device that declares the same names pick them up.
  for (const char* n : {"_A", "_B", "_C"}) device_->Globals().Remove(n);
  const Color c = out.GetPixel(0, 0);
  EXPECT_NEAR(c.r, 0.2f, 1.0f / 255);
  EXPECT_NEAR(c.g, 0.4f, 1.0f / 255);
  EXPECT_NEAR(c.b, 0.8f, 1.0f / 255);
}

TEST_F(ShaderTest, CompileErrorNamesFileAndPassAndIsLoggedOnceOnOneLine) {
  const std::string dir = std::string(MINIVA_TEST_OUTPUT_DIR) + "/gfx_shaders";
  std::filesystem::create_directories(dir + "/shaders/Test");
  {
    // The inner scope closes the stream, so the whole text is on disk before LoadShader opens the
    // file.
    std::ofstream f(dir + "/shaders/Test/Broken.glsl");
    f << kFullScreenVertex << "#pragma stage fragment\nout vec4 o_color;\nvoid main() {\n  o_color = undefinedThing;\n}\n";
  }
  auto ctx = device_;  // same context, another resource root
  auto dev = GraphicsDevice::Create(DeviceDesc{.resourceRoot = dir, .screenWidth = 4, .screenHeight = 4});
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  // Loading succeeds although the GLSL is wrong, since compile errors only come out of Prepare,
  // which builds the given pass.
  auto shader = dev.Value()->LoadShader("Test/Broken");
  ASSERT_TRUE(shader.Ok()) << shader.Error();
  Status s = shader.Value()->Prepare(0);
  ASSERT_FALSE(s.Ok());
  EXPECT_NE(s.Error().find("Test/Broken.glsl"), std::string::npos) << s.Error();
  EXPECT_NE(s.Error().find("fragment"), std::string::npos) << s.Error();
  EXPECT_NE(s.Error().find("undefinedThing"), std::string::npos) << s.Error();
  EXPECT_EQ(s.Error().find('\n'), std::string::npos) << "one line";
  // The driver's line number is the file's: line 8 holds the error.
  EXPECT_NE(s.Error().find(":8("), std::string::npos) << s.Error();
  // The capture starts after Prepare has already failed, so the one error counted comes from the
  // two draws: a broken shader drawn every frame must not fill the log. Both draws still report
  // failure.
  LogCapture log;
  Material m(shader.Value());
  EXPECT_FALSE(dev.Value()->DrawFullScreen(m));
  EXPECT_FALSE(dev.Value()->DrawFullScreen(m));
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  // Both devices drive one GL context, and the framebuffer binding is context state that the
  // second device may have changed. The first device therefore sets its active target again once
  // the second is gone.
  dev.Value().reset();
  ctx->SetActive(RenderTarget{});
}

// A device whose resource root holds the include files below (one root per test, since CTest runs
// the tests as parallel processes); it shares the test context.
class ShaderIncludeTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to check for it
    // before it creates files and a device.
    if (IsSkipped()) return;
    root_ = std::string(MINIVA_TEST_OUTPUT_DIR) + "/gfx_includes/" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(root_ + "/shaders/Inc");
    const std::pair<const char*, const char*> files[] = {
        {"Tint", "// A comment first.\nvec4 IncTint() { return vec4(0.25, 0.5, 0.75, 1.0); }\n"},
        {"Inner", "vec3 IncInner() { return vec3(1.0, 0.0, 0.5); }\n"},
        {"Outer", "#pragma include \"Inc/Inner\"\nvec4 IncOuter() { return vec4(IncInner(), 1.0); }\n"},
        {"Both", "#pragma include \"Inc/Tint\"\n#pragma include \"Inc/Outer\"\n"},
        {"CycleA", "// A first line.\n#pragma include \"Inc/CycleB\"\n"},
        {"CycleB", "#pragma include \"Inc/CycleA\"\n"},
        {"MissingInner", "vec4 Unused() { return vec4(0.0); }\n#pragma include \"Inc/Nowhere\"\n"},
        {"HasStage", "#pragma stage fragment\n"},
        {"Typo", "// Two lines before the error,\n// so that it stands on line 3.\nvec4 IncTypo() { return undefinedInInclude; }\n"},
    };
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before any shader can include it.
    for (const auto& [name, text] : files) std::ofstream(root_ + "/shaders/Inc/" + name + ".glsl") << text;
    auto dev = GraphicsDevice::Create(DeviceDesc{.resourceRoot = root_, .screenWidth = 4, .screenHeight = 4});
    ASSERT_TRUE(dev.Ok()) << dev.Error();
    includes_ = std::move(dev.Value());
  }
  void TearDown() override {
    // Deleting GL objects needs a current context, so this device goes before the base class tears
    // down. TearDown also runs after a skipped SetUp, when the pointer is still null and reset
    // does nothing.
    includes_.reset();
    GlTest::TearDown();
  }
  // The full-screen vertex stage (lines 1-4), "#pragma stage fragment" (line 5), then body from line 6.
  static std::string Program(const std::string& body) {
    return std::string(kFullScreenVertex) + "#pragma stage fragment\n" + body;
  }
  std::string root_;
  std::unique_ptr<GraphicsDevice> includes_;
};

TEST_F(ShaderIncludeTest, IncludedTextIsPastedWhereThePragmaStandsOncePerStage) {
  struct Case {
    const char* what;
    std::string source;
    Color expect;
  };
  // In the third case Both brings in Tint again and Inner follows after Outer has pasted it, so
  // two repeats must be dropped; the product is (0.25 * 1, 0.5 * 0, 0.75 * 0.5, 1). In the last
  // case the include above the first stage already counts for the fragment stage, and the swizzle
  // swaps red and blue.
  const Case cases[] = {
      {"in a stage", Program("#pragma include \"Inc/Tint\"\nout vec4 o_color;\nvoid main() { o_color = IncTint(); }\n"),
       Color(0.25f, 0.5f, 0.75f, 1)},
      {"nested", Program("#pragma include \"Inc/Outer\"\nout vec4 o_color;\nvoid main() { o_color = IncOuter(); }\n"),
       Color(1, 0, 0.5f, 1)},
      // Pasting a file twice into one stage would define its functions twice.
      {"once per stage",
       Program("#pragma include \"Inc/Tint\"\n#pragma include \"Inc/Both\"\n#pragma include \"Inc/Inner\"\n"
               "out vec4 o_color;\nvoid main() { o_color = IncTint() * IncOuter(); }\n"),
       Color(0.25f, 0, 0.375f, 1)},
      {"the shared part's includes count for each stage",
       "#pragma include \"Inc/Tint\"\n" +
           Program("#pragma include \"Inc/Tint\"\nout vec4 o_color;\nvoid main() { o_color = IncTint().bgra; }\n"),
       Color(0.75f, 0.5f, 0.25f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shader = includes_->CreateShader("Main", c.source);
    ASSERT_TRUE(shader.Ok()) << shader.Error();
    // The streamed message is evaluated only when the assertion fails, so the second Prepare call
    // does not run for a good shader.
    ASSERT_TRUE(shader.Value()->Prepare(0)) << shader.Value()->Prepare(0).Error();
    const Color got = DrawAndRead(*includes_, Material(shader.Value()));
    EXPECT_NEAR(got.r, c.expect.r, 1.0f / 255);
    EXPECT_NEAR(got.g, c.expect.g, 1.0f / 255);
    EXPECT_NEAR(got.b, c.expect.b, 1.0f / 255);
    EXPECT_NEAR(got.a, c.expect.a, 1.0f / 255);
  }
}

TEST_F(ShaderIncludeTest, BadIncludesFailNamingTheIncludingFileAndLine) {
  struct Case {
    const char* include;
    std::string expect;  // after the root's shaders/ folder when it names an include file
  };
  const Case cases[] = {
      {"\"Inc/Nowhere\"", "Main:6: cannot open include 'Inc/Nowhere'"},
      {"\"Inc/MissingInner\"", "Inc/MissingInner.glsl:2: cannot open include 'Inc/Nowhere'"},
      {"\"Inc/CycleA\"", "Inc/CycleB.glsl:1: include cycle Inc/CycleA -> Inc/CycleB -> Inc/CycleA"},
      {"\"Inc/HasStage\"", "Inc/HasStage.glsl:1: '#pragma stage' in an include file"},
      {"\"../gfx_shaders/shaders/Test/Broken\"", "Main:6: invalid include path"},
      {"\"/etc/hostname\"", "Main:6: invalid include path"},
      {"\"Inc\\\\Tint\"", "Main:6: invalid include path"},
      {"Inc/Tint", "Main:6: include needs a quoted resource path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    auto shader = includes_->CreateShader(
        "Main", Program(std::string("#pragma include ") + c.include + "\nout vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n"));
    // Includes are resolved while the shader is created, so these errors appear here and not in
    // Prepare.
    ASSERT_FALSE(shader.Ok());
    EXPECT_NE(shader.Error().find(c.expect), std::string::npos) << shader.Error();
    // rfind with position 0 tests for a prefix. A message about an include file must begin with
    // that file's full path under the root, while one about the main text begins with the name
    // given to CreateShader.
    if (c.expect.rfind("Inc/", 0) == 0) {
      EXPECT_EQ(shader.Error().rfind(root_ + "/shaders/" + c.expect, 0), 0u) << shader.Error();
    }
  }
}

TEST_F(ShaderIncludeTest, CompileErrorsNameTheFileAndLineOnEitherSideOfAnInclude) {
  struct Case {
    const char* what;
    std::string body;  // from line 6
    std::string expect;
  };
  const Case cases[] = {
      {"inside the included file",
       "#pragma include \"Inc/Typo\"\nout vec4 o_color;\nvoid main() { o_color = IncTypo(); }\n",
       "/shaders/Inc/Typo.glsl:3("},
      // The driver reports a redefinition without the included file's source number.
      {"a redefinition inside the included file",
       "vec4 IncTint() { return vec4(1.0); }\n#pragma include \"Inc/Tint\"\nout vec4 o_color;\nvoid main() { o_color = IncTint(); }\n",
       "/shaders/Inc/Tint.glsl:2("},
      // Line 9 of the program's own text, after a nested include of two files.
      {"after an include", "#pragma include \"Inc/Outer\"\nout vec4 o_color;\n\nvoid main() { o_color = undefinedInMain; }\n",
       "Main:9("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shader = includes_->CreateShader("Main", Program(c.body));
    // The includes themselves are fine, so creation succeeds and the error waits for Prepare.
    ASSERT_TRUE(shader.Ok()) << shader.Error();
    Status s = shader.Value()->Prepare(0);
    ASSERT_FALSE(s.Ok());
    EXPECT_NE(s.Error().find(c.expect), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("fragment stage"), std::string::npos) << s.Error();
  }
}

TEST_F(ShaderTest, MalformedFilesFailWithTheLine) {
  struct Case {
    const char* source;
    const char* expect;
  };
  // These are rejected by CreateShader, before any GLSL is compiled. The blend case is otherwise
  // complete, with both stages present, so the unknown blend word is its only fault.
  const Case cases[] = {
      {"#pragma stage vertex\nvoid main(){}\n", "fragment"},
      {"#pragma stage geometry\n", ":1: unknown stage"},
      {"#pragma blend sometimes\n#pragma stage vertex\nvoid main(){}\n#pragma stage fragment\nvoid main(){}\n", ":1: blend"},
      {"void f(){}\n", "no '#pragma stage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto s = device_->CreateShader("Bad", c.source);
    ASSERT_FALSE(s.Ok());
    EXPECT_NE(s.Error().find(c.expect), std::string::npos) << s.Error();
  }
  auto missing = device_->LoadShader("No/Such/Program");
  ASSERT_FALSE(missing.Ok());
  // The message must show the path that was tried, with the shaders folder and the extension added
  // to the resource name.
  EXPECT_NE(missing.Error().find("shaders/No/Such/Program.glsl"), std::string::npos) << missing.Error();
  EXPECT_FALSE(device_->LoadShader("../outside").Ok());
}

TEST_F(ShaderTest, ResourcePathsLoadOnceFromTheShaderFolder) {
  auto a = device_->LoadShader("engine/Blit");
  ASSERT_TRUE(a.Ok()) << a.Error();
  auto b = device_->LoadShader("engine/Blit");
  ASSERT_TRUE(b.Ok());
  // The first result is still held when the second is loaded, so equal addresses can only mean one
  // shared shader.
  EXPECT_EQ(a.Value().get(), b.Value().get());
  EXPECT_NE(a.Value()->File().find("shaders/engine/Blit.glsl"), std::string::npos);
}

}  // namespace
}  // namespace engine::gfx
