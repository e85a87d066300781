#pragma once
// Snapshots of a simulation's whole GPU state: its six data textures and six particle
// textures. RivoSnapshot keeps one snapshot per component and takes and restores it in memory
// (as GPU copies) or through a JSON file in the data directory named after the simulation
// (rivo_snapshot_file.h has the file's form). RivoSnapshotData holds the twelve slots; each
// slot (TextureData) carries its texture through three forms: a GPU copy from the pool, a CPU
// copy and the saved bytes. Main thread only; the copies are taken from and returned to the
// pool of the current runtime's device.
//
// A snapshot is restored only whole and only into textures of the sizes and formats it was
// taken from: a file or a set of copies that does not fit is refused before anything changes,
// with a message naming the file (or the simulation) and the slot.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/result.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/types.h"
#include "game/fluid/rivo_snapshot_file.h"

namespace RIVO {

class RivoSimulation;

class RivoSnapshotData {
 public:
  /// One slot: the GPU copy, the CPU copy and the saved fields (the base).
  class TextureData : public RivoSerializedTexture {
   public:
    /// GPU copy from the pool (null: none). Returned to the pool by ReleaseRaw.
    engine::gfx::RenderTarget RawData;
    /// CPU copy in the layout of the GPU copy's format code.
    std::optional<engine::gfx::CpuTexture> ReadableData;

    void ReleaseAll();
    /// Drops the CPU copy at once.
    void ReleaseReadable();
    /// Returns the GPU copy to the pool.
    void ReleaseRaw();
    /// With a GPU copy: reads all its pixels into the CPU copy (synchronous read-back).
    engine::Status ConvertRawToReadable();
    /// With a CPU copy: its bytes, size and format code become the saved fields.
    void ConvertReadableToSerializable();
    /// With saved bytes: they become the CPU copy (the bytes must fit size and code).
    void ConvertSerializableToReadable();
    /// With a CPU copy: it is uploaded into the GPU copy (taken from the pool when missing or
    /// of another size or format).
    engine::Status ConvertReadableToRaw();
    /// Makes the CPU copy size x format, keeping it when it is that already.
    void UpdateReadable(engine::IVec2 size, engine::gfx::TextureFormat format);
  };

  RivoSnapshotData() = default;
  /// Returns every GPU copy to the pool it came from: call Release (or ReleaseRaw) first.
  ~RivoSnapshotData() = default;
  RivoSnapshotData(const RivoSnapshotData&) = delete;
  RivoSnapshotData& operator=(const RivoSnapshotData&) = delete;

  /// The slot at index (0..11, see kRivoSnapshotSlotNames), or null when it was never used.
  TextureData* GetData(int index) const;

  /// Read for the twelve slots in index order (nothing without a simulation).
  void SimulationToRaw(const RivoSimulation* simulation);
  /// Write for the twelve slots in index order (nothing without a simulation).
  void RawToSimulation(RivoSimulation* simulation);
  /// ConvertRawToReadable of every slot; the first failure (the others still run).
  engine::Status ConvertRawToReadable();
  /// Every slot's CPU copy into its saved fields (the bytes are stored raw, not encoded).
  void ConvertReadableToPng();
  /// Every slot's saved bytes into its CPU copy (nothing is decompressed: the bytes are raw).
  void ConvertCompressedToReadable();
  /// ConvertReadableToRaw of every slot; the first failure (the others still run).
  engine::Status ConvertReadableToRaw();
  void Release();
  void ReleaseRaw();
  void ReleaseReadable();

  /// Copies src into the GPU copy of dst (made when missing; 2 x 32-bit float is held as
  /// 4 x 32-bit float). A null src releases dst's GPU copy and its CPU copy, so that a texture
  /// the simulation no longer has is not saved again from an older copy.
  static void Read(engine::gfx::RenderTarget src, std::unique_ptr<TextureData>& dst);
  /// Copies src's GPU copy into dst when both exist; otherwise nothing.
  static void Write(const TextureData* src, engine::gfx::RenderTarget dst);
  /// The CPU layout of a format code.
  static engine::gfx::TextureFormat GetFormat(int code) { return RivoSnapshotFormat::LayoutOf(code); }
  /// The format code of a CPU layout.
  static int GetFormat(engine::gfx::TextureFormat layout) { return RivoSnapshotFormat::CodeOf(layout); }
  /// The format a GPU copy of a texture of format has.
  static engine::gfx::TextureFormat CopyFormat(engine::gfx::TextureFormat format);

  /// The saved fields of every slot (a slot never used is empty).
  RivoSerializedSnapshot Serialized() const;
  /// Replaces the saved fields of every slot; a slot given no bytes also loses its CPU and GPU
  /// copies, so that nothing older is restored for it.
  void SetSerialized(const RivoSerializedSnapshot& snapshot);
  /// What the GPU copies hold, in the form RivoSnapshotFile::CheckSlots takes.
  RivoSnapshotShape RawShape() const;
  /// What simulation takes: per slot its texture's size and the format code of its copy.
  static RivoSnapshotShape ShapeOf(const RivoSimulation& simulation);

 private:
  std::unique_ptr<TextureData>& Slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
  std::array<std::unique_ptr<TextureData>, kRivoSnapshotSlots> slots_;
};

class RivoSnapshot : public engine::ComponentBase<RivoSnapshot> {
 public:
  struct Settings {
    engine::Ref<RivoSimulation> simulation;
    /// File-name pattern; "{0}" becomes the simulation's object name made safe (SafeName).
    std::string title = "Rivo{0}.json";
  };

  RivoSnapshot() = default;
  /// Copies the settings; the copy starts with an empty snapshot.
  RivoSnapshot(const RivoSnapshot& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }
  /// Returns the GPU copies to the pool.
  void OnDestroy() override;

  Settings settings;

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* simulation);
  const std::string& Title() const { return settings.title; }
  void SetTitle(std::string title) { settings.title = std::move(title); }

  /// name with every character other than an ASCII letter, digit, '-' or '_' replaced by '_'
  /// (each byte of a multi-byte character counts as one), so it can never name another folder.
  static std::string SafeName(std::string_view name);
  /// Title() with every "{0}" replaced by SafeName of the simulation's object name.
  std::string FileName() const;
  /// The runtime's data directory (its engine::DataDirectory service) joined with FileName();
  /// fails without a simulation, without the service, or for a title that is no plain file name.
  engine::Result<std::filesystem::path> FinalPath() const;

  /// Copies the simulation's textures into the GPU copies (nothing without a simulation).
  void SaveToTemp();
  /// Copies the GPU copies back into the simulation; refused (one error line) when they do not
  /// fit its textures. Nothing without a simulation.
  void LoadFromTemp();
  /// Takes the snapshot and writes the file at FinalPath (atomically). One error line and a
  /// failure when it cannot.
  engine::Status SaveToFile();
  /// Reads the file at FinalPath and restores the simulation from it; a file that is missing,
  /// empty, malformed or does not fit the simulation is refused before anything changes, with
  /// one error line naming the file and what is wrong.
  engine::Status LoadFromFile();

  /// Takes the snapshot (GPU copies, CPU copies, saved fields) and returns the file's JSON.
  engine::Result<nlohmann::ordered_json> Capture();
  /// Whether json is a snapshot that fits the simulation; changes nothing. where names the
  /// source in the message.
  engine::Status Check(const nlohmann::ordered_json& json, std::string_view where) const;
  /// Check, then restores the simulation from json; the GPU copies stay filled, so LoadFromTemp
  /// afterwards restores the same state.
  engine::Status Restore(const nlohmann::ordered_json& json, std::string_view where);

  RivoSnapshotData& SnapshotData() { return snapshotData; }
  const RivoSnapshotData& SnapshotData() const { return snapshotData; }

 private:
  std::string Describe() const;
  engine::Status RestoreChecked(const RivoSerializedSnapshot& snapshot);
  RivoSnapshotData snapshotData;
};

}  // namespace RIVO
