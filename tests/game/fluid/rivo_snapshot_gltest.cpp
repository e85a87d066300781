// Liquid snapshots on the GPU: every texture format of the grid and the particles comes back bit
// for bit from memory and from the file; the file is named after the simulation inside the data
// directory whatever the name holds; missing, empty, truncated, malformed and misfitting files
// are refused with the simulation untouched, also under a bounded run of mutated files.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/file_io.h"
#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_snapshot.h"

namespace RIVO::testing {
namespace {

namespace fs = std::filesystem;
using engine::gfx::CpuTexture;
using engine::gfx::RenderTarget;
using engine::gfx::TextureFormat;
using Bytes = std::vector<std::uint8_t>;
using State = std::vector<Bytes>;  // the raw texels of the twelve textures (empty: no texture)

// One row of storage choices: a to f go to SetPrecisionA to SetPrecisionF and custom to
// SetCustomData in MakeSimulation. The name becomes the suffix of the generated test, so it must
// be unique and hold just letters, digits and underscores, or GoogleTest rejects the suite.
struct Formats {
  const char* name;
  FloatPrecision a, b, c;
  Precision01 d, e, f;
  CustomDataType custom;
};

// Every storage choice of every texture appears at least once: A, B, C half and full; D and E
// byte, half and full; F in all nine forms (R, RG, RGBA by custom data, each byte, half, full).
constexpr Formats kFormats[] = {
    {"HalfGrid_FByteR", FloatPrecision::Half, FloatPrecision::Half, FloatPrecision::Half, Precision01::Byte,
     Precision01::Half, Precision01::Byte, CustomDataType::None},
    {"FullGrid_FHalfR", FloatPrecision::Full, FloatPrecision::Full, FloatPrecision::Full, Precision01::Half,
     Precision01::Full, Precision01::Half, CustomDataType::None},
    {"Mixed_FFullR", FloatPrecision::Half, FloatPrecision::Full, FloatPrecision::Half, Precision01::Full,
     Precision01::Byte, Precision01::Full, CustomDataType::None},
    {"Mixed_FByteRG", FloatPrecision::Full, FloatPrecision::Half, FloatPrecision::Full, Precision01::Byte,
     Precision01::Byte, Precision01::Byte, CustomDataType::One},
    {"Mixed_FHalfRG", FloatPrecision::Half, FloatPrecision::Half, FloatPrecision::Full, Precision01::Half,
     Precision01::Half, Precision01::Half, CustomDataType::One},
    {"Mixed_FFullRG", FloatPrecision::Full, FloatPrecision::Full, FloatPrecision::Half, Precision01::Full,
     Precision01::Full, Precision01::Full, CustomDataType::One},
    {"Mixed_FByteRGBA", FloatPrecision::Half, FloatPrecision::Full, FloatPrecision::Full, Precision01::Half,
     Precision01::Byte, Precision01::Byte, CustomDataType::Three},
    {"Mixed_FHalfRGBA", FloatPrecision::Full, FloatPrecision::Half, FloatPrecision::Half, Precision01::Byte,
     Precision01::Full, Precision01::Half, CustomDataType::Three},
    {"Mixed_FFullRGBA", FloatPrecision::Full, FloatPrecision::Full, FloatPrecision::Full, Precision01::Full,
     Precision01::Half, Precision01::Full, CustomDataType::Three},
};

// Owns a scratch tree for one fixture. The data directory sits one level below the root, so a file
// name that climbs out with ".." lands in Root(), where a test can see it, and is still removed at
// the end.
class TempDataDir {
 public:
  TempDataDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test processes running at the same time apart, and the static counter
    // keeps fixtures within one process apart: process 4711 gets miniva-snapshot-4711-0, then
    // miniva-snapshot-4711-1.
    root_ = fs::temp_directory_path() / ("miniva-snapshot-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a crashed earlier run may have left a tree under this very name.
    // Its files would upset the tests that count directory entries.
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
  }
  ~TempDataDir() {
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the whole test process.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Root() const { return root_; }
  fs::path Data() const { return root_ / "data"; }

 private:
  fs::path root_;
};

// Fixture for the snapshot tests. The usual course is MakeSimulation, AddSnapshot, Fill for known
// texels, a save or load, then Read and ExpectSame to compare the raw bytes.
class RivoSnapshotGl : public FluidGlTest {
 protected:
  void SetUp() override {
    FluidGlTest::SetUp();
    // Without a device the base set-up has given the test nothing to work on, so the runtime is
    // not touched either. Otherwise the scratch directory is registered as the data directory
    // before a snapshot is made, and the files land there.
    if (device_ == nullptr) return;
    Rt().Services().Set(std::make_shared<engine::DataDirectory>(dir_.Data()));
  }

  /// A started simulation of nx x nz columns with particles (8 slots) in the given formats.
  RivoSimulation& MakeSimulation(const Formats& f, int nx = 5, int nz = 4, bool particles = true,
                                 const std::string& name = "Water") {
    RivoSimulation& sim = RivoSimulation::Create(Rt());
    sim.Object().SetName(name);
    // The size is an extent and the texture has one column more than it has units: nx = 5 and nz =
    // 4 give the size (4, 0, 3) and textures of 5x4 texels.
    sim.SetSize(engine::Vec3(static_cast<float>(nx - 1), 0, static_cast<float>(nz - 1)));
    sim.SetHeightLayers(0);
    sim.SetHeightMin(0.0f);
    sim.SetPrecisionA(f.a);
    sim.SetPrecisionB(f.b);
    sim.SetPrecisionC(f.c);
    sim.SetPrecisionD(f.d);
    sim.SetPrecisionE(f.e);
    sim.SetPrecisionF(f.f);
    sim.SetCustomData(f.custom);
    sim.SetParticles(particles);
    sim.SetParticleLimit(8);
    sim.StartUp();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a reference.
    EXPECT_TRUE(sim.Activated());
    EXPECT_EQ(sim.ParticlesActivated(), particles);
    return sim;
  }

  // Puts the snapshot on the simulation's own object. Destroying that object therefore ends both,
  // and the returned reference must not be used afterwards.
  RivoSnapshot& AddSnapshot(RivoSimulation& sim) {
    RivoSnapshot& snapshot = sim.Object().AddComponent<RivoSnapshot>();
    snapshot.SetSimulation(&sim);
    return snapshot;
  }

  // Maps a slot index to the texture the simulation holds at the moment of the call: 0 to 5 are
  // the grid's A to F, 6 to 11 the particles' A to F. The order must match kRivoSnapshotSlotNames,
  // since the tests use one index for both. There is no range check on k.
  static RenderTarget Texture(const RivoSimulation& sim, int k) {
    const RenderTarget all[] = {sim.CurrentRivoDataA(),     sim.CurrentRivoDataB(),     sim.CurrentRivoDataC(),
                                sim.CurrentRivoDataD(),     sim.CurrentRivoDataE(),     sim.CurrentRivoDataF(),
                                sim.CurrentParticleDataA(), sim.CurrentParticleDataB(), sim.CurrentParticleDataC(),
                                sim.CurrentParticleDataD(), sim.CurrentParticleDataE(), sim.CurrentParticleDataF()};
    return all[k];
  }

  /// Random texels valid for the format: any byte; finite halves (subnormals included); finite
  /// normal floats of both signs, and zeros. Float subnormals are left out: shader arithmetic
  /// may flush them, and no liquid value is that small.
  static void FillRandom(CpuTexture& t, std::mt19937& rng) {
    // Works on the raw bytes, so that the chosen bit patterns reach the texture without a
    // conversion from float that could round them.
    auto raw = t.RawData();
    const TextureFormat f = t.Format();
    if (engine::gfx::IsHalfFormat(f)) {
      for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        std::uint16_t h = static_cast<std::uint16_t>(rng());
        // The five exponent bits are bits 10 to 14, and all ones mean infinity or NaN. Clearing
        // bit 14 turns exponent 31 into 15 and leaves sign and mantissa as they are: 0x7c00,
        // infinity, becomes 0x3c00, which is 1.0.
        if (((h >> 10) & 0x1f) == 0x1f) h &= 0xbfff;  // Inf/NaN exponent: make it finite
        raw[i] = static_cast<std::uint8_t>(h & 0xff);
        raw[i + 1] = static_cast<std::uint8_t>(h >> 8);
      }
    } else if (engine::gfx::IsFloatFormat(f)) {
      for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
        std::uint32_t bits = 0;
        // About one texel value in eight stays at all bits zero, so plain zeros are covered as
        // well.
        if (rng() % 8 != 0) {
          // The biased exponent runs from 97 to 156, which gives magnitudes from 2^-30 to just
          // under 2^30. That stays clear of 0, the subnormals, and of 255, infinity and NaN.
          const std::uint32_t exponent = 127 - 30 + rng() % 60;
          bits = (rng() & 0x80000000u) | (exponent << 23) | (rng() & 0x7fffffu);
        }
        // Copies the bit pattern byte by byte; the raw storage is a byte array, and writing
        // through a cast pointer would break the aliasing rules.
        std::memcpy(&raw[i], &bits, 4);
      }
    } else {
      for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
    }
  }

  /// Fills every texture of sim with random texels and returns them.
  State Fill(const RivoSimulation& sim, unsigned seed) {
    // The generator starts from the seed on each call and runs on through the slots, so the same
    // seed and formats give the same state again, while different seeds give the tests two states
    // to tell apart.
    std::mt19937 rng(seed);
    State state(kRivoSnapshotSlots);
    for (int k = 0; k < kRivoSnapshotSlots; ++k) {
      const RenderTarget t = Texture(sim, k);
      // A simulation without particles has no texture in the last six slots. Their entries stay
      // empty here and in Read, so the two states still compare equal.
      if (!t) continue;
      const auto* desc = device_->Describe(t);
      CpuTexture cpu(desc->width, desc->height, desc->format);
      FillRandom(cpu, rng);
      EXPECT_TRUE(device_->UploadTexture(device_->ColorTexture(t), cpu).Ok());
      state[static_cast<std::size_t>(k)].assign(cpu.RawData().begin(), cpu.RawData().end());
    }
    return state;
  }

  /// The raw texels of every texture of sim, read back in each texture's own format.
  State Read(const RivoSimulation& sim) {
    State state(kRivoSnapshotSlots);
    for (int k = 0; k < kRivoSnapshotSlots; ++k) {
      const RenderTarget t = Texture(sim, k);
      if (!t) continue;
      const auto* desc = device_->Describe(t);
      CpuTexture cpu(desc->width, desc->height, desc->format);
      // ReadPixels takes its texels from the active target, so the texture is pushed first. The
      // pop must follow in each round, or the next texture would be stacked on top and the device
      // left with a changed target.
      device_->PushActive(t);
      EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, cpu).Ok());
      device_->PopActive();
      state[static_cast<std::size_t>(k)].assign(cpu.RawData().begin(), cpu.RawData().end());
    }
    return state;
  }

  static void ExpectSame(const State& got, const State& want) {
    // Guards the indexing below. A fatal failure here leaves this helper, not the test that called
    // it.
    ASSERT_EQ(got.size(), want.size());
    for (int k = 0; k < kRivoSnapshotSlots; ++k) {
      SCOPED_TRACE(kRivoSnapshotSlotNames[static_cast<std::size_t>(k)]);
      // Comparing inside EXPECT_TRUE keeps the byte vectors out of the failure output; the trace
      // above names the slot that differs.
      EXPECT_TRUE(got[static_cast<std::size_t>(k)] == want[static_cast<std::size_t>(k)]) << "texels differ";
    }
  }

  static std::string ReadText(const fs::path& file) {
    auto text = engine::ReadWholeFile(file);
    EXPECT_TRUE(text.Ok()) << text.Error();
    return text.Ok() ? text.Value() : std::string();
  }

  // Built before SetUp runs, which needs its path, and removed with the fixture, so each test
  // begins with an empty data directory.
  TempDataDir dir_;
};

// Runs the round-trip test once for each row of kFormats.
class RivoSnapshotFormatsGl : public RivoSnapshotGl, public ::testing::WithParamInterface<Formats> {};

// Takes one state through both stores. Between save and load the textures are overwritten with
// another seed, so a load that did nothing could not pass.
TEST_P(RivoSnapshotFormatsGl, EveryTextureComesBackBitForBitFromMemoryAndFromTheFile) {
  const Formats& f = GetParam();
  RivoSimulation& sim = MakeSimulation(f);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  const State taken = Fill(sim, 1);

  snapshot.SaveToTemp();
  const State other = Fill(sim, 2);
  // Proves that the second fill really reached the textures; without it the comparison after the
  // load might hold for the wrong reason.
  ASSERT_NE(Read(sim), taken);
  snapshot.LoadFromTemp();
  ExpectSame(Read(sim), taken);

  engine::LogCapture log;
  // The load from memory has just put the first state back, so the file receives the same texels
  // and can be checked against the same copy.
  ASSERT_TRUE(snapshot.SaveToFile().Ok());
  Fill(sim, 3);
  ASSERT_TRUE(snapshot.LoadFromFile().Ok());
  ExpectSame(Read(sim), taken);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);

  // The file's slots carry the codes of the copies' layouts; 2 x 32-bit float is held as 4.
  const auto json = nlohmann::ordered_json::parse(ReadText(dir_.Data() / "RivoWater.json"));
  int k = 0;
  for (const auto& [key, slot] : json.items()) {
    SCOPED_TRACE(key);
    // Must be fatal: one member too many would read past the end of the slot names.
    ASSERT_LT(k, kRivoSnapshotSlots);
    EXPECT_EQ(key, kRivoSnapshotSlotNames[static_cast<std::size_t>(k)]) << "members in index order";
    const auto* desc = device_->Describe(Texture(sim, k));
    ASSERT_NE(desc, nullptr);
    const TextureFormat held = desc->format == TextureFormat::RG32F ? TextureFormat::RGBA32F : desc->format;
    EXPECT_EQ(slot.at("SerializableFormat").get<int>(), RivoSnapshotFormat::CodeOf(held));
    EXPECT_EQ(slot.at("SerializableSize").at("x").get<int>(), desc->width);
    EXPECT_EQ(slot.at("SerializableSize").at("y").get<int>(), desc->height);
    ++k;
  }
  // The loop also passes when members are missing at the end or the object is empty; this count
  // rules that out.
  EXPECT_EQ(k, kRivoSnapshotSlots);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, RivoSnapshotFormatsGl, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Formats>& p) { return std::string(p.param.name); });

// Pins the byte order of the file itself. The round trip cannot do that, since a wrong order used
// in both directions would cancel out.
TEST_F(RivoSnapshotGl, ColoursOfEightBitTexturesAreStoredAlphaFirst) {
  RivoSimulation& sim = MakeSimulation(kFormats[0], 2, 2, false);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  // D is RGBA8: (r, g, b, a) = (10, 20, 30, 40) at every texel.
  CpuTexture d(2, 2, TextureFormat::RGBA8);
  // Four different channel values make each possible swap visible, and equal texels keep the row
  // order out of the result.
  for (std::size_t i = 0; i < d.RawData().size(); i += 4) {
    d.RawData()[i] = 10;
    d.RawData()[i + 1] = 20;
    d.RawData()[i + 2] = 30;
    d.RawData()[i + 3] = 40;
  }
  ASSERT_TRUE(device_->UploadTexture(device_->ColorTexture(sim.CurrentRivoDataD()), d).Ok());
  ASSERT_TRUE(snapshot.SaveToFile().Ok());
  const auto json = nlohmann::ordered_json::parse(ReadText(dir_.Data() / "RivoWater.json"));
  const auto bytes = json.at("CurrentRivoDataD").at("SerializableData").get<std::vector<int>>();
  // 2x2 texels of four bytes each. The size must hold before the first four are taken below.
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ((std::vector<int>(bytes.begin(), bytes.begin() + 4)), (std::vector<int>{40, 10, 20, 30}));
  EXPECT_EQ(json.at("CurrentRivoDataD").at("SerializableFormat"), RivoSnapshotFormat::ARGB32);
}

// Pairs awkward names with the file each must give. The separators, dots and spaces in these names
// become underscores, one per byte: "../../outside" starts with six such bytes and gets six
// underscores, and an accented letter of two UTF-8 bytes gets two.
TEST_F(RivoSnapshotGl, TheFileNameStaysInsideTheDataDirectoryWhateverTheSimulationIsCalled) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {
      {"Water", "RivoWater.json"},
      {"../../outside", "Rivo______outside.json"},
      {"a/b", "Rivoa_b.json"},
      {"..", "Rivo__.json"},
      {"/etc/passwd", "Rivo_etc_passwd.json"},
      {"Lake 1", "RivoLake_1.json"},
      {"\xc3\x89t\xc3\xa9", "Rivo__t__.json"},
      {"", "Rivo.json"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RivoSimulation& sim = MakeSimulation(kFormats[1], 3, 3, false, c.name);
    RivoSnapshot& snapshot = AddSnapshot(sim);
    EXPECT_EQ(snapshot.FileName(), c.file);
    auto path = snapshot.FinalPath();
    ASSERT_TRUE(path.Ok()) << path.Error();
    EXPECT_EQ(path.Value(), dir_.Data() / c.file);
    ASSERT_TRUE(snapshot.SaveToFile().Ok());
    EXPECT_TRUE(fs::is_regular_file(dir_.Data() / c.file));
    // Ends this simulation and its snapshot before the next case makes one under another name.
    Rt().DestroyImmediate(sim.Object());
  }
  // Nothing was written beside the data directory, and no temporary file stayed in it.
  std::vector<std::string> outside;
  for (const auto& entry : fs::directory_iterator(dir_.Root())) outside.push_back(entry.path().filename().string());
  // The root still holds the data directory alone, which shows that none of the names climbed out
  // of it.
  EXPECT_EQ(outside, std::vector<std::string>{"data"});
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.Data())) {
    // A temporary file left by a save would show up here with another extension, or raise the
    // count below.
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    ++files;
  }
  // The eight names give eight different files, so no case has overwritten the file of another.
  EXPECT_EQ(files, 8);
}

// Cleaning the simulation's name does not cover the title around it. Here the title itself holds
// "../", and the save must be refused with one error that shows the name after {0} was filled in.
TEST_F(RivoSnapshotGl, ATitleThatIsNoPlainFileNameIsRefused) {
  RivoSimulation& sim = MakeSimulation(kFormats[1], 3, 3, false);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  snapshot.SetTitle("../Rivo{0}.json");
  engine::LogCapture log;
  EXPECT_FALSE(snapshot.SaveToFile().Ok());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "../RivoWater.json"));
  EXPECT_TRUE(fs::is_empty(dir_.Data()));
  // Counts the entries of the root: the one is the data directory, so nothing was written beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Root()), fs::directory_iterator()), 1);
}

// A file written for another simulation (other sizes or formats) or damaged on the way.
TEST_F(RivoSnapshotGl, ABadFileIsRefusedAndTheSimulationKeepsItsState) {
  // The simulations of this test share the default name and hence this one path. Each saved text
  // must be read into a string before the next save replaces the file.
  const fs::path file = dir_.Data() / "RivoWater.json";
  std::string good, otherSize, otherFormat, noParticlesOfThree;
  {
    RivoSimulation& sim = MakeSimulation(kFormats[1]);
    Fill(sim, 5);
    ASSERT_TRUE(AddSnapshot(sim).SaveToFile().Ok());
    good = ReadText(file);
    Rt().DestroyImmediate(sim.Object());
    // Six columns where the loading simulation has five, in the same formats, so the size is the
    // one thing that does not fit.
    RivoSimulation& wider = MakeSimulation(kFormats[1], 6, 4);
    ASSERT_TRUE(AddSnapshot(wider).SaveToFile().Ok());
    otherSize = ReadText(file);
    Rt().DestroyImmediate(wider.Object());
    // The same 5x4 grid in other storage formats. The texels are left unfilled because this file
    // is to be refused for its layout, not its contents.
    RivoSimulation& half = MakeSimulation(kFormats[0]);
    ASSERT_TRUE(AddSnapshot(half).SaveToFile().Ok());
    otherFormat = ReadText(file);
    Rt().DestroyImmediate(half.Object());
  }
  // Each copy below starts from the good file and gets a single defect, so the error line can be
  // tied to that defect.
  auto json = nlohmann::ordered_json::parse(good);
  auto missingSlot = json;
  missingSlot.erase("CurrentRivoDataC");
  auto emptyData = json;
  emptyData["CurrentRivoDataB"]["SerializableData"] = nlohmann::ordered_json::array();
  auto byteOutOfRange = json;
  // 256 is the first value that no longer fits a byte; the index 3 must come back in the message.
  byteOutOfRange["CurrentRivoDataA"]["SerializableData"][3] = 256;
  auto shortData = json;
  // Removes one number, so the length no longer agrees with the size and format the slot declares.
  shortData["CurrentRivoDataE"]["SerializableData"].erase(0);
  auto unknownCode = json;
  unknownCode["CurrentRivoDataD"]["SerializableFormat"] = 7;
  auto someParticles = json;
  // Six empty particle slots are a legal snapshot without particles; an empty one among filled
  // ones is not.
  someParticles["CurrentParticleDataB"]["SerializableData"] = nlohmann::ordered_json::array();

  // One damaged file and a fragment of the error it must cause. The fragment keeps a case from
  // passing because the load failed for some other reason.
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file at all
    const char* says;                 // part of the error line
  };
  const Case kCases[] = {
      {"missing", std::nullopt, "does not exist"},
      {"empty", std::string(), "empty"},
      {"truncated", good.substr(0, good.size() / 2), "not JSON"},
      {"malformed", std::string("{\"CurrentRivoDataA\": [1, 2,, 3]}"), "not JSON"},
      {"not an object", std::string("[1, 2, 3]"), "not an object"},
      {"a slot missing", missingSlot.dump(), "CurrentRivoDataC: missing"},
      {"a data texture without pixels", emptyData.dump(), "CurrentRivoDataB: holds no pixels"},
      {"a byte above 255", byteOutOfRange.dump(), "CurrentRivoDataA: SerializableData[3]"},
      {"a byte short", shortData.dump(), "CurrentRivoDataE: SerializableData"},
      {"an unknown format code", unknownCode.dump(), "CurrentRivoDataD: SerializableFormat"},
      {"some particle textures only", someParticles.dump(), "particle textures"},
      {"another size", otherSize, "pixels, the simulation's texture is 5x4"},
      {"another format", otherFormat, "format"},
  };
  RivoSimulation& sim = MakeSimulation(kFormats[1]);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears away the file of the previous case, which is what makes the "missing" case missing.
    fs::remove(file);
    // The stream is a temporary and closes at the end of the statement, so the whole text is on
    // disk before the load reads it.
    if (c.text) std::ofstream(file, std::ios::binary) << *c.text;
    const State before = Fill(sim, 9);
    // A fresh capture in each round makes the count below belong to this case: one refusal, one
    // error line, with both the path and the reason in it.
    engine::LogCapture log;
    const engine::Status status = snapshot.LoadFromFile();
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, file.string())) << status.Error();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.says)) << status.Error();
    ExpectSame(Read(sim), before);
  }
  // The good file still loads after all of them.
  std::ofstream(file, std::ios::binary) << good;
  // Shows that the refusals have left the snapshot usable, and that the cases failed for their
  // defects and not because of the set-up.
  EXPECT_TRUE(snapshot.LoadFromFile().Ok());
}

// Saves from a simulation without particles and loads into one with them. Both carry the default
// name and so use the same file; the first is destroyed before the second is made.
TEST_F(RivoSnapshotGl, ASnapshotWithoutParticlesLeavesTheParticleTexturesAlone) {
  {
    RivoSimulation& plain = MakeSimulation(kFormats[2], 5, 4, false);
    Fill(plain, 11);
    ASSERT_TRUE(AddSnapshot(plain).SaveToFile().Ok());
    Rt().DestroyImmediate(plain.Object());
  }
  RivoSimulation& sim = MakeSimulation(kFormats[2], 5, 4, true);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  const State before = Fill(sim, 12);
  ASSERT_TRUE(snapshot.LoadFromFile().Ok());
  const State after = Read(sim);
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    SCOPED_TRACE(kRivoSnapshotSlotNames[static_cast<std::size_t>(k)]);
    // Slots below the first particle slot must now differ from what was filled in, since the file
    // came from another seed. The rest had nothing in the file and must be unchanged.
    if (k < kRivoFirstParticleSlot)
      EXPECT_NE(after[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]) << "restored from the file";
    else
      EXPECT_EQ(after[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]) << "left alone";
  }
}

// The same promise as for bad files, but for the copies in memory: they are taken from a 4x4
// simulation and then offered to one of 6x4.
TEST_F(RivoSnapshotGl, CopiesThatDoNotFitAnotherSimulationAreRefused) {
  RivoSimulation& small = MakeSimulation(kFormats[1], 4, 4);
  RivoSnapshot& snapshot = AddSnapshot(small);
  Fill(small, 21);
  snapshot.SaveToTemp();
  ASSERT_NE(snapshot.SnapshotData().GetData(0), nullptr);
  const auto* held = device_->Describe(snapshot.SnapshotData().GetData(0)->RawData);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->format, TextureFormat::RGBA32F) << "the 2 x 32-bit float texture A is held as 4 x 32-bit float";

  RivoSimulation& large = MakeSimulation(kFormats[1], 6, 4, true, "Other");
  const State before = Fill(large, 22);
  // The snapshot stays on the first simulation's object and keeps its copies; just its target
  // changes. That is why the error below speaks of 'Water' and not of 'Other'.
  snapshot.SetSimulation(&large);
  engine::LogCapture log;
  snapshot.LoadFromTemp();
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "RivoSnapshot 'Water'"));
  ExpectSame(Read(large), before);
}

// A bounded, seeded run of damaged files: byte flips, truncations and random JSON. Each load
// either succeeds or is refused with the simulation exactly as it was.
TEST_F(RivoSnapshotGl, MutatedFilesNeverChangeTheSimulationWhenRefused) {
  // A small grid keeps the file short, so that a few changed bytes often hit its structure and not
  // just one of many numbers.
  RivoSimulation& sim = MakeSimulation(kFormats[3], 3, 2);
  RivoSnapshot& snapshot = AddSnapshot(sim);
  Fill(sim, 31);
  ASSERT_TRUE(snapshot.SaveToFile().Ok());
  const fs::path file = dir_.Data() / "RivoWater.json";
  const std::string good = ReadText(file);
  // The fixed seed makes the damage the same on each run, so the round number in a failure trace
  // is enough to repeat it.
  std::mt19937 rng(2024);
  int refused = 0, accepted = 0;
  engine::LogCapture log;
  for (int i = 0; i < 60; ++i) {
    std::string text = good;
    switch (i % 3) {
      case 0:
        // Overwrites one to four bytes. A digit that turns into another digit can leave a valid
        // file, which is why a load may succeed here.
        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
          text[rng() % text.size()] = static_cast<char>(rng());
        break;
      // The new length lies between 0 and one less than the old, so at least the last byte is
      // lost.
      case 1: text.resize(rng() % text.size()); break;
      default: {
        static const char* const kPieces[] = {"{", "}", "[", "]", ",", ":", "\"CurrentRivoDataA\"", "0", "255",
                                              "-1", "1e9", "null", "true", "\"SerializableData\""};
        text.clear();
        // Strings together up to 39 pieces, mostly valid tokens in an invalid order, to reach the
        // parser and the checks behind it.
        for (int n = static_cast<int>(rng() % 40); n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
      }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // Read anew in each round: a file accepted earlier may have changed the textures, and a state
    // kept from the start would then be wrong.
    const State before = Read(sim);
    log.Clear();
    if (snapshot.LoadFromFile().Ok()) {
      ++accepted;
    } else {
      ++refused;
      SCOPED_TRACE(i);
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
      ExpectSame(Read(sim), before);
    }
  }
  // The 60 rounds hold 20 of each kind, so more than 30 refusals cannot come from the truncated
  // files alone.
  EXPECT_GT(refused, 30);
  (void)accepted;
}

}  // namespace
}  // namespace RIVO::testing
