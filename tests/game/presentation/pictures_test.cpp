// Pictures on the CPU: transparency recovered from renders over black and white, screenshot
// file names that cannot leave their folder, run prefixes, cropping, the finished pieces'
// names and captions, and the kept pictures of a folder as the gallery lists them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/gfx/cpu_texture.h"
#include "game/presentation/pictures.h"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::gfx::CpuTexture;
using engine::gfx::TextureFormat;
using namespace Tessarin::Miniva;

// The default float format keeps linear values unrounded, so rounding enters only in the function
// under test.
CpuTexture OnePixel(const Color& c, TextureFormat format = TextureFormat::RGBA32F) {
  CpuTexture t(1, 1, format);
  t.SetPixel(0, 0, c);
  return t;
}

// One case of the table: the two renders go in as linear colours, and the expected result is given
// in bytes.
struct Composite {
  const char* what;
  Color overBlack, overWhite;  // linear
  int r, g, b, a;              // the picture's bytes (sRGB colour, straight alpha)
};

// The bytes are the sRGB encodings of the linear colours: 0.5 linear is 188, 0.25 is 137.
constexpr Composite kComposites[] = {
    {"nothing drawn", {0, 0, 0, 1}, {1, 1, 1, 1}, 0, 0, 0, 0},
    {"opaque: the colour as it is", {0.25f, 0.5f, 1.0f, 1}, {0.25f, 0.5f, 1.0f, 1}, 137, 188, 255, 255},
    {"half grey over both", {0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}, 188, 188, 188, 128},
    // An additive glow is brighter than its opacity: its colour is clamped, never wrapped.
    {"brighter than its opacity", {0.5f, 0.9f, 0.5f, 1}, {1.0f, 1.0f, 1.0f, 1}, 255, 255, 255, 128},
    {"darker over white than black", {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, 188, 188, 188, 255},
};

// The expected bytes follow from opacity = 1 - (white - black) and colour = black / opacity. For
// the half grey that is 1 - (0.75 - 0.25) = 0.5, byte 128, and 0.25 / 0.5 = 0.5, which encodes to
// 188. Where white is darker than black the opacity would be 1.3 and is held at 1.
TEST(TransparentComposite, OpacityAndColourFromRendersOverBlackAndWhite) {
  for (const Composite& c : kComposites) {
    SCOPED_TRACE(c.what);
    const CpuTexture out = CombineOverBlackAndWhite(OnePixel(c.overBlack), OnePixel(c.overWhite));
    ASSERT_EQ(out.Format(), TextureFormat::RGBA8);
    const auto p = out.RawData();
    EXPECT_NEAR(p[0], c.r, 1);
    EXPECT_NEAR(p[1], c.g, 1);
    EXPECT_NEAR(p[2], c.b, 1);
    EXPECT_NEAR(p[3], c.a, 1);
  }
}

TEST(TransparentComposite, SrgbReadsAreDecodedOnceAndSizesMustMatch) {
  // The half grey read from sRGB targets: decoded to 0.25 and 0.75 before the difference.
  const CpuTexture black = OnePixel(Color(0.25f, 0.25f, 0.25f).ToGamma(), TextureFormat::SRGBA8);
  const CpuTexture white = OnePixel(Color(0.75f, 0.75f, 0.75f).ToGamma(), TextureFormat::SRGBA8);
  // Taking the difference of the encoded bytes, about 225 and 137, would give an opacity near 167
  // where 128 is right. The tolerance is 2 here because the inputs have already been rounded to
  // bytes.
  const CpuTexture out = CombineOverBlackAndWhite(black, white);
  ASSERT_FALSE(out.Empty());
  EXPECT_NEAR(out.RawData()[3], 128, 2);
  EXPECT_NEAR(out.RawData()[0], 188, 2);
  // Heights of 2 and 3 cannot be paired pixel by pixel, and the answer is an empty texture.
  EXPECT_TRUE(CombineOverBlackAndWhite(CpuTexture(2, 2, TextureFormat::RGBA32F), CpuTexture(2, 3, TextureFormat::RGBA32F)).Empty());
}

TEST(ScreenshotFiles, NamesStayInsideTheirFolder) {
  const fs::path folder = "/data/Screenshots";
  auto ok = ScreenshotFile(folder, "ScreenShot");
  ASSERT_TRUE(ok.Ok()) << ok.Error();
  EXPECT_EQ(ok.Value(), folder / "ScreenShot.png");
  EXPECT_EQ(ScreenshotFile(folder, "1_0003 shot").Value(), folder / "1_0003 shot.png");
  // An absolute name matters as much as "..": joining a path with an absolute one drops the folder
  // altogether. The backslash is refused too, although it separates folders only on some systems.
  for (const char* bad : {"", "..", "../prefs", "a/b", "/etc/passwd", "a\\b", "bad\nname"}) {
    SCOPED_TRACE(bad);
    const auto refused = ScreenshotFile(folder, bad);
    EXPECT_FALSE(refused.Ok());
  }
}

// Every test gets a folder under its own name, emptied first, so files from an earlier run cannot
// change a prefix or a list.
class PictureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(MINIVA_TEST_OUTPUT_DIR) / "pictures_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path Write(const std::string& name, const CpuTexture& t, int ageSeconds) {
    const fs::path p = dir_ / name;
    EXPECT_TRUE(engine::gfx::WritePng(t, p.string()).Ok());
    // The age is set by hand from one common moment, so the order does not hang on how fast the
    // files are written or how finely the file system keeps time.
    fs::last_write_time(p, now_ - std::chrono::seconds(ageSeconds));
    return p;
  }
  fs::path WriteBytes(const std::string& name, const std::string& bytes, int ageSeconds) {
    const fs::path p = dir_ / name;
    // The stream is a temporary and closes at the end of this statement. If it were still open, a
    // later flush would replace the time set on the next line.
    std::ofstream(p, std::ios::binary) << bytes;
    fs::last_write_time(p, now_ - std::chrono::seconds(ageSeconds));
    return p;
  }
  fs::path dir_;
  fs::file_time_type now_ = fs::file_time_type::clock::now();
};

// Each prefix is tried by looking for its child 0: with "0000 shot.png" present the answer moves
// to "1_", and with "1_0000 shot.png" to "2_".
TEST_F(PictureFolder, ARunPrefixNeverOverwritesAnEarlierRun) {
  EXPECT_EQ(PickRunPrefix(dir_), "");
  EXPECT_EQ(ChildPictureName("", 0), "0000 shot");
  EXPECT_EQ(ChildPictureName("2_", 17), "2_0017 shot");
  Write("0000 shot.png", CpuTexture(1, 1), 0);
  EXPECT_EQ(PickRunPrefix(dir_), "1_");
  Write("1_0000 shot.png", CpuTexture(1, 1), 0);
  // Later pictures of a run do not matter; only child 0's.
  Write("2_0001 shot.png", CpuTexture(1, 1), 0);
  EXPECT_EQ(PickRunPrefix(dir_), "2_");
}

TEST_F(PictureFolder, KeptPicturesNewestFirstAndDamagedOnesLeftOutWithOneLine) {
  // The three sizes differ, so a width tells which picture was really loaded under a name.
  CpuTexture red(3, 2), green(2, 2), blue(4, 1);
  red.Fill(Color(1, 0, 0, 1));
  green.Fill(Color(0, 1, 0, 1));
  blue.Fill(Color(0, 0, 1, 1));
  Write("Piece 0001 2024-01-01 10-00-00.png", red, 300);
  Write("Piece 0003 2024-01-01 12-00-00.png", blue, 100);
  Write("Piece 0002 2024-01-01 11-00-00.png", green, 200);
  // A picture cut short while it was written, and one that was never a picture.
  const std::vector<std::uint8_t> png = engine::gfx::EncodePng(red);
  // Half of a real PNG still begins like a picture, so the damage shows only when it is decoded.
  WriteBytes("Piece 0004 2024-01-01 13-00-00.png", std::string(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), 50);
  WriteBytes("notes.png", "not a picture", 10);
  WriteBytes("readme.txt", "not even named like one", 5);
  // A folder whose name ends in .png must be passed over without a message; the count of two
  // errors below covers this as well as the text file.
  fs::create_directories(dir_ / "older.png");

  engine::LogCapture log;
  const auto kept = LoadKeptPictures(dir_);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].file.filename(), "Piece 0003 2024-01-01 12-00-00.png");
  EXPECT_EQ(kept[1].file.filename(), "Piece 0002 2024-01-01 11-00-00.png");
  EXPECT_EQ(kept[2].file.filename(), "Piece 0001 2024-01-01 10-00-00.png");
  EXPECT_EQ(kept[0].picture.Width(), 4);
  EXPECT_EQ(kept[2].picture.GetPixel(1, 1), Color(1, 0, 0, 1));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2) << "one line per damaged file";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Piece 0004"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "notes.png"));

  log.Clear();
  // From newest to oldest the files are notes.png, Piece 0004, Piece 0003 and Piece 0002. Damaged
  // files do not use up the limit of 2, so both are met and reported before the second good
  // picture is found.
  const auto newest = LoadKeptPictures(dir_, 2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[1].file.filename(), "Piece 0002 2024-01-01 11-00-00.png");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2) << "damaged files newer than the second are still reported";
  EXPECT_TRUE(LoadKeptPictures(dir_ / "missing").empty());
}

TEST_F(PictureFolder, EqualTimesGoByNameLaterFirst) {
  Write("Piece 0001 2024-01-01 10-00-00.png", CpuTexture(1, 1), 7);
  Write("Piece 0001 2024-01-01 10-00-00 2.png", CpuTexture(1, 1), 7);
  const auto kept = LoadKeptPictures(dir_);
  ASSERT_EQ(kept.size(), 2u);
  // The order has to come from the names without their extension. With it, the space in "00 2.png"
  // sorts before the dot in "00.png" and the result would be the other way round.
  EXPECT_EQ(kept[0].file.filename(), "Piece 0001 2024-01-01 10-00-00 2.png");
}

TEST(CropToOpaque, KeepsWhatWasDrawnWithAMarginInsideThePicture) {
  CpuTexture t(20, 10);
  t.SetPixel(5, 3, Color(1, 0, 0, 1));
  t.SetPixel(8, 6, Color(0, 1, 0, 0.5f));
  const CpuTexture c = CropToOpaque(t, 2);
  EXPECT_EQ(c.Width(), 8);   // 3 .. 10
  EXPECT_EQ(c.Height(), 8);  // 1 .. 8
  // The crop starts at (3, 1), so the pixel drawn at (5, 3) is now at (2, 2).
  EXPECT_EQ(c.GetPixel(2, 2), Color(1, 0, 0, 1));
  EXPECT_EQ(CropToOpaque(t, 50).Width(), 20) << "the margin stops at the picture's edge";
  EXPECT_EQ(CropToOpaque(CpuTexture(6, 4), 1).Width(), 6) << "nothing drawn: the picture as it is";
}

TEST(FinishedPieceNames, CarryTheLevelAndTheTimeAndReadBackAsCaptions) {
  const engine::DateTime when{.year = 2024, .month = 3, .day = 9, .hour = 14, .minute = 5, .second = 7};
  const std::string name = FinishedPieceName(7, when);
  EXPECT_EQ(name, "Piece 0007 2024-03-09 14-05-07");
  // The name becomes a file name, so it has to pass the same checks as one given by hand.
  EXPECT_FALSE(ScreenshotFile("/d", name).Value().empty());
  EXPECT_EQ(PictureCaption(name), "Level 7, 2024-03-09 14:05");
  // A second picture of the same second carries this suffix, and its caption falls back to the
  // whole name.
  EXPECT_EQ(PictureCaption(name + " 2"), name + " 2") << "not the pattern: the name itself";
  EXPECT_EQ(PictureCaption("ScreenShot"), "ScreenShot");
}

}  // namespace
