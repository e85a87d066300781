/*
 * Saves and restores the textures of a fluid simulation by moving them through three forms: a
 * pooled GPU copy, a CPU texture, and plain bytes with a format code and a size. RivoSnapshot runs
 * the chain forward in Capture and backward in RestoreChecked, while SaveToTemp and LoadFromTemp
 * stop at the GPU copies. A conversion reads the form made by the step before it and passes over a
 * slot that lacks that form, so the order of calls matters. One slot index stands for the same
 * texture in the simulation, in slots_ and in the serialized array. Shapes are compared before the
 * simulation is written, because that write goes slot by slot and cannot be undone.
 */
#include "game/fluid/rivo_snapshot.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/file_io.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

using engine::Status;
using engine::gfx::GraphicsDevice;
using engine::gfx::RenderTarget;
using engine::gfx::TextureFormat;
using VX::Common::VxHelper;
using VX::Common::VxRenderTextureManager;

// Fixes which simulation texture belongs to which slot. The same index picks the member name in
// the file and decides whether CheckSlots treats the slot as a particle texture, so reordering the
// cases would load old files into the wrong textures. An index outside the cases gives an empty
// handle, which Read treats as an absent source and Write skips.
RenderTarget SimulationTexture(const RivoSimulation& sim, int index) {
  switch (index) {
    case 0: return sim.CurrentRivoDataA();
    case 1: return sim.CurrentRivoDataB();
    case 2: return sim.CurrentRivoDataC();
    case 3: return sim.CurrentRivoDataD();
    case 4: return sim.CurrentRivoDataE();
    case 5: return sim.CurrentRivoDataF();
    case 6: return sim.CurrentParticleDataA();
    case 7: return sim.CurrentParticleDataB();
    case 8: return sim.CurrentParticleDataC();
    case 9: return sim.CurrentParticleDataD();
    case 10: return sim.CurrentParticleDataE();
    case 11: return sim.CurrentParticleDataF();
    default: return {};
  }
}

// The file's 8-bit four-channel layout stores alpha first; the CPU copy keeps red first.
void ArgbFromRgba(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& out) {
  out.resize(rgba.size());
  // Testing i + 3 keeps the loop inside the buffer even if the length is not a multiple of four. A
  // pixel 10 20 30 40 (red, green, blue, alpha) comes out as 40 10 20 30.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out[i] = rgba[i + 3];
    out[i + 1] = rgba[i];
    out[i + 2] = rgba[i + 1];
    out[i + 3] = rgba[i + 2];
  }
}

// Inverse of ArgbFromRgba: 40 10 20 30 becomes 10 20 30 40 again. Unlike its counterpart it does
// not size the output, so out must already hold at least as many bytes as argb; the caller gets
// this from its size check and UpdateReadable.
void RgbaFromArgb(std::span<const std::uint8_t> argb, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i + 3 < argb.size(); i += 4) {
    out[i] = argb[i + 1];
    out[i + 1] = argb[i + 2];
    out[i + 2] = argb[i + 3];
    out[i + 3] = argb[i];
  }
}

}  // namespace

// --- TextureData -----------------------------------------------------------------------------

void RivoSnapshotData::TextureData::ReleaseAll() {
  // Drops the GPU copy and the CPU texture. The serialized bytes, format and size stay, so the
  // slot can still be written to JSON or converted back.
  ReleaseReadable();
  ReleaseRaw();
}

void RivoSnapshotData::TextureData::ReleaseReadable() { ReadableData.reset(); }

// ReleaseTemporary gives back an empty handle, and storing it here means a second release finds
// nothing to return to the pool.
void RivoSnapshotData::TextureData::ReleaseRaw() { RawData = VxRenderTextureManager::ReleaseTemporary(RawData); }

// Keeps the present CPU texture when its format and size already fit, so repeated captures of an
// unchanged simulation do not allocate again. Its old pixels remain in that case, and the caller
// is expected to overwrite the whole texture.
void RivoSnapshotData::TextureData::UpdateReadable(engine::IVec2 size, TextureFormat format) {
  if (ReadableData && (ReadableData->Format() != format || ReadableData->Width() != size.x ||
                       ReadableData->Height() != size.y))
    ReadableData.reset();
  if (!ReadableData) ReadableData.emplace(size.x, size.y, format);
}

// Reads the GPU copy back into the CPU texture. A slot without a copy counts as success, because a
// simulation need not have a texture for each slot; a handle that the device can no longer
// describe is a failure.
Status RivoSnapshotData::TextureData::ConvertRawToReadable() {
  if (!RawData) return {};
  GraphicsDevice* device = VxHelper::Device();
  const auto* desc = device != nullptr ? device->Describe(RawData) : nullptr;
  if (desc == nullptr) return Status::Failure("RivoSnapshotData: a GPU copy is no longer valid");
  // The format goes to its file code and back, so the CPU texture gets a layout that a format code
  // can name and the later serialization loses nothing.
  UpdateReadable({desc->width, desc->height}, GetFormat(GetFormat(desc->format)));
  // ReadPixels is given no target, so the copy has to be the active one. The status is held until
  // after EndActive, which keeps the push and the pop balanced when the read fails.
  VxHelper::BeginActive(RawData);
  Status read = device->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, *ReadableData);
  VxHelper::EndActive();
  return read;
}

// Fills the bytes, the size and the code from the same CPU texture, so the three agree as
// ConvertSerializableToReadable demands. Only ARGB32 needs its channels reordered; other formats
// are stored byte for byte.
void RivoSnapshotData::TextureData::ConvertReadableToSerializable() {
  if (!ReadableData) return;
  const int code = GetFormat(ReadableData->Format());
  if (code == RivoSnapshotFormat::ARGB32)
    ArgbFromRgba(ReadableData->RawData(), SerializableData);
  else
    SerializableData.assign(ReadableData->RawData().begin(), ReadableData->RawData().end());
  SerializableSize = engine::IVec2(ReadableData->Width(), ReadableData->Height());
  SerializableFormat = code;
}

// Rebuilds the CPU texture from the serialized bytes. With no bytes it returns at once and leaves
// the CPU texture as it is, which is why SetSerialized releases the textures of empty entries
// beforehand.
void RivoSnapshotData::TextureData::ConvertSerializableToReadable() {
  if (SerializableData.empty()) return;
  const TextureFormat layout = GetFormat(SerializableFormat);
  // Widening before multiplying keeps the product out of int range trouble. A negative extent
  // counts as 0, making the product 0, which cannot match the non-empty data. For example, 4x2
  // pixels at 8 bytes each need exactly 64 bytes.
  const std::size_t expected = static_cast<std::size_t>(std::max(SerializableSize.x, 0)) *
                               static_cast<std::size_t>(std::max(SerializableSize.y, 0)) *
                               static_cast<std::size_t>(RivoSnapshotFormat::BytesPerPixel(SerializableFormat));
  // The copies below trust this length: more bytes than the texture holds would be written past
  // its end.
  if (!ENGINE_CHECK(expected == SerializableData.size(), "RivoSnapshotData::TextureData::ConvertSerializableToReadable(): ",
                    SerializableData.size(), " bytes for ", SerializableSize.x, "x", SerializableSize.y,
                    " pixels of format ", SerializableFormat))
    return;
  UpdateReadable(SerializableSize, layout);
  auto raw = ReadableData->RawData();
  if (SerializableFormat == RivoSnapshotFormat::ARGB32)
    RgbaFromArgb(SerializableData, raw);
  else
    std::memcpy(raw.data(), SerializableData.data(), SerializableData.size());
}

// Uploads the CPU texture into a GPU copy, taking one from the pool if needed. A slot without a
// CPU texture is a success and keeps whatever copy it has.
Status RivoSnapshotData::TextureData::ConvertReadableToRaw() {
  if (!ReadableData) return {};
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr) return Status::Failure("RivoSnapshotData: no graphics device for the GPU copies");
  const TextureFormat format = GetFormat(GetFormat(ReadableData->Format()));
  const int w = ReadableData->Width(), h = ReadableData->Height();
  // An existing copy is reused only if it is still valid and has the same size and format;
  // otherwise it goes back to the pool before a new one is requested.
  if (RawData) {
    const auto* desc = device->Describe(RawData);
    if (desc == nullptr || desc->width != w || desc->height != h || desc->format != format) ReleaseRaw();
  }
  if (!RawData) {
    RawData = VxRenderTextureManager::GetTemporary(
        engine::gfx::RenderTargetDesc{.width = w, .height = h, .format = format, .depth = engine::gfx::DepthFormat::None},
        "RivoSnapshotData");
    if (!RawData) return Status::Failure("RivoSnapshotData: the pool gave no " + std::to_string(w) + "x" +
                                         std::to_string(h) + " " + engine::gfx::FormatName(format) + " target");
  }
  // Straight into the copy's texture: the bytes arrive as they are, without a pass.
  return device->UploadTexture(device->ColorTexture(RawData), *ReadableData);
}

// --- RivoSnapshotData ---------------------------------------------------------------------------

RivoSnapshotData::TextureData* RivoSnapshotData::GetData(int index) const {
  // Null covers both an index out of range and a slot for which no data was ever created, so
  // callers need one test for both.
  if (index < 0 || index >= kRivoSnapshotSlots) return nullptr;
  return slots_[static_cast<std::size_t>(index)].get();
}

// Widens a two-channel 32-bit float texture to four channels and leaves other formats alone.
// ShapeOf applies the same mapping to the simulation's textures; without that, a copy of an RG32F
// texture would be RGBA32F and CheckSlots would reject it as a format mismatch.
TextureFormat RivoSnapshotData::CopyFormat(TextureFormat format) {
  return format == TextureFormat::RG32F ? TextureFormat::RGBA32F : format;
}

// Takes a GPU copy of one simulation texture, creating the slot on first use. It reports no
// status; a slot that got no copy shows up as not present in RawShape.
void RivoSnapshotData::Read(RenderTarget src, std::unique_ptr<TextureData>& dst) {
  GraphicsDevice* device = VxHelper::Device();
  const auto* desc = device != nullptr && src ? device->Describe(src) : nullptr;
  if (desc == nullptr) {
    // The source has gone, so the older pixels are dropped too; otherwise a later load would bring
    // back a texture from an earlier capture.
    if (dst) {
      dst->ReleaseRaw();
      dst->ReleaseReadable();
    }
    return;
  }
  if (!dst) dst = std::make_unique<TextureData>();
  // Starting from the source's own descriptor carries its remaining settings over to the copy,
  // with just the format replaced.
  engine::gfx::RenderTargetDesc copyDesc = *desc;
  copyDesc.format = CopyFormat(desc->format);
  // The comparison uses the widened format, since that is what the copy was created with;
  // comparing with the source's format would discard an RG32F texture's copy on each call.
  if (dst->RawData) {
    const auto* have = device->Describe(dst->RawData);
    if (have == nullptr || have->format != copyDesc.format || have->width != desc->width || have->height != desc->height)
      dst->ReleaseRaw();
  }
  if (!dst->RawData) dst->RawData = VxRenderTextureManager::GetTemporary(copyDesc, "RivoSnapshotData2");
  if (!dst->RawData) return;
  // A texel-for-texel copy (texelFetch times one): every bit of every texel arrives.
  RivoReplace::Replace(dst->RawData, engine::gfx::TextureBinding{.target = src}, engine::Vec4(1.0f));
}

// Draws a stored copy into the simulation's texture. If either side is missing, nothing is drawn
// and the simulation keeps its pixels. Where CopyFormat widened the copy, writing to the
// two-channel target drops the two extra channels.
void RivoSnapshotData::Write(const TextureData* src, RenderTarget dst) {
  if (src == nullptr || !src->RawData || !dst) return;
  RivoReplace::Replace(dst, engine::gfx::TextureBinding{.target = src->RawData}, engine::Vec4(1.0f));
}

// Refreshes all slots from the simulation, including those whose texture no longer exists. A null
// simulation leaves the earlier copies in place.
void RivoSnapshotData::SimulationToRaw(const RivoSimulation* simulation) {
  if (simulation == nullptr) return;
  for (int k = 0; k < kRivoSnapshotSlots; ++k) Read(SimulationTexture(*simulation, k), Slot(k));
}

// Compares no sizes or formats itself, so callers run CheckSlots or CheckShape first. Slots
// without a copy leave the matching simulation texture unchanged.
void RivoSnapshotData::RawToSimulation(RivoSimulation* simulation) {
  if (simulation == nullptr) return;
  for (int k = 0; k < kRivoSnapshotSlots; ++k) Write(GetData(k), SimulationTexture(*simulation, k));
}

Status RivoSnapshotData::ConvertRawToReadable() {
  // Starts as success and takes the first failure. The loop goes on after an error, so the
  // remaining slots are still converted while the caller hears of the earliest problem.
  Status first;
  for (auto& slot : slots_)
    if (slot)
      if (Status s = slot->ConvertRawToReadable(); !s && first) first = s;
  return first;
}

// No image encoding takes place in spite of the name: the pixels become the raw byte array
// described by the slot's code and size.
void RivoSnapshotData::ConvertReadableToPng() {
  for (auto& slot : slots_)
    if (slot) slot->ConvertReadableToSerializable();
}

// The counterpart of ConvertReadableToPng; the bytes are plain pixels, so nothing is decompressed.
void RivoSnapshotData::ConvertCompressedToReadable() {
  for (auto& slot : slots_)
    if (slot) slot->ConvertSerializableToReadable();
}

Status RivoSnapshotData::ConvertReadableToRaw() {
  Status first;
  for (auto& slot : slots_)
    if (slot)
      if (Status s = slot->ConvertReadableToRaw(); !s && first) first = s;
  return first;
}

// Empties the slots of textures but keeps the slot objects and their serialized bytes.
void RivoSnapshotData::Release() {
  for (auto& slot : slots_)
    if (slot) slot->ReleaseAll();
}

void RivoSnapshotData::ReleaseRaw() {
  for (auto& slot : slots_)
    if (slot) slot->ReleaseRaw();
}

void RivoSnapshotData::ReleaseReadable() {
  for (auto& slot : slots_)
    if (slot) slot->ReleaseReadable();
}

// Copies just the serialized part of each slot, without its textures. A slot that was never
// created stays a default entry, so the result has an entry for all slots, as the file format
// requires.
RivoSerializedSnapshot RivoSnapshotData::Serialized() const {
  RivoSerializedSnapshot out;
  for (int k = 0; k < kRivoSnapshotSlots; ++k)
    if (const TextureData* slot = GetData(k)) out[static_cast<std::size_t>(k)] = *slot;
  return out;
}

// Puts new bytes into the slots without converting them; ConvertCompressedToReadable and
// ConvertReadableToRaw must follow before RawToSimulation has something to draw.
void RivoSnapshotData::SetSerialized(const RivoSerializedSnapshot& snapshot) {
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const RivoSerializedTexture& given = snapshot[static_cast<std::size_t>(k)];
    std::unique_ptr<TextureData>& slot = Slot(k);
    if (!slot) {
      if (given.Empty()) continue;
      slot = std::make_unique<TextureData>();
    }
    // Assigning through the base type replaces the bytes, code and size and leaves the slot's
    // textures alone, so they can be reused when the new data has the same shape.
    static_cast<RivoSerializedTexture&>(*slot) = given;
    // An empty entry must not leave textures from an earlier capture behind, because the later
    // steps would upload and draw them as if they belonged to this snapshot.
    if (given.Empty()) slot->ReleaseAll();
  }
}

// Describes the GPU copies in the form CheckSlots compares. A slot without a valid copy keeps its
// default entry.
RivoSnapshotShape RivoSnapshotData::RawShape() const {
  RivoSnapshotShape shape;
  GraphicsDevice* device = VxHelper::Device();
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const TextureData* slot = GetData(k);
    const auto* desc = device != nullptr && slot != nullptr && slot->RawData ? device->Describe(slot->RawData) : nullptr;
    if (desc != nullptr)
      shape[static_cast<std::size_t>(k)] = {.present = true, .format = GetFormat(desc->format),
                                            .size = {desc->width, desc->height}};
  }
  return shape;
}

// Describes what a snapshot of this simulation must look like. The format is the one the copy
// would have, not the texture's own, so an RG32F texture asks for the four-channel code.
RivoSnapshotShape RivoSnapshotData::ShapeOf(const RivoSimulation& simulation) {
  RivoSnapshotShape shape;
  GraphicsDevice* device = VxHelper::Device();
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const RenderTarget t = SimulationTexture(simulation, k);
    const auto* desc = device != nullptr && t ? device->Describe(t) : nullptr;
    if (desc != nullptr)
      shape[static_cast<std::size_t>(k)] = {.present = true,
                                            .format = GetFormat(CopyFormat(desc->format)),
                                            .size = {desc->width, desc->height}};
  }
  return shape;
}

// --- RivoSnapshot ----------------------------------------------------------------------------------

void RivoSnapshot::OnDestroy() { snapshotData.Release(); }

RivoSimulation* RivoSnapshot::Simulation() const { return settings.simulation.Get(); }

void RivoSnapshot::SetSimulation(RivoSimulation* simulation) {
  settings.simulation = simulation != nullptr ? simulation->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

// Replaces anything but ASCII letters, digits, hyphen and underscore, byte by byte, so the length
// stays the same: "Pool 1/a" becomes "Pool_1_a", and a letter of two UTF-8 bytes becomes two
// underscores.
std::string RivoSnapshot::SafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) c = '_';
  }
  return out;
}

// Puts the cleaned object name in place of each "{0}" in the title. With the title "{0}_state" and
// an object named "Pool 1" the result is "Pool_1_state". The rest of the title is copied as
// written, and without a simulation the name part is empty.
std::string RivoSnapshot::FileName() const {
  const RivoSimulation* sim = Simulation();
  const std::string name = SafeName(sim != nullptr ? sim->Object().Name() : std::string());
  std::string out;
  const std::string& pattern = settings.title;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 3, "{0}") == 0) {
      out += name;
      i += 3;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

std::string RivoSnapshot::Describe() const { return "RivoSnapshot '" + Object().Name() + "'"; }

// Turns a missing simulation, a missing directory service and a PathError into failure results.
// Since success implies a simulation, LoadFromFile can rely on one afterwards.
engine::Result<std::filesystem::path> RivoSnapshot::FinalPath() const {
  using R = engine::Result<std::filesystem::path>;
  if (Simulation() == nullptr) return R::Failure(Describe() + ": no simulation");
  const auto* data = GetRuntime().Services().Require<engine::DataDirectory>(Describe());
  if (data == nullptr) return R::Failure(Describe() + ": the runtime has no data directory");
  try {
    return data->File("", FileName());
  } catch (const engine::PathError& e) {
    return R::Failure(Describe() + ": " + e.what());
  }
}

// Stays on the GPU: no pixels are read back, and the copies last until the next capture, restore
// or release.
void RivoSnapshot::SaveToTemp() { snapshotData.SimulationToRaw(Simulation()); }

void RivoSnapshot::LoadFromTemp() {
  RivoSimulation* sim = Simulation();
  if (sim == nullptr) return;
  const std::string where = Describe() + ": the copies in memory";
  // A simulation resized since SaveToTemp no longer fits the copies. Checking all slots first
  // avoids restoring some textures and not others.
  if (Status s = RivoSnapshotFile::CheckSlots(snapshotData.RawShape(), RivoSnapshotData::ShapeOf(*sim), where); !s) {
    engine::Log::Error(s.Error() + "; the simulation keeps its state");
    return;
  }
  snapshotData.RawToSimulation(sim);
}

// Takes a fresh copy of the simulation and carries it through all forms to JSON. It overwrites the
// copies SaveToTemp made, since both use the same slots.
engine::Result<nlohmann::ordered_json> RivoSnapshot::Capture() {
  using R = engine::Result<nlohmann::ordered_json>;
  RivoSimulation* sim = Simulation();
  if (sim == nullptr) return R::Failure(Describe() + ": no simulation");
  snapshotData.SimulationToRaw(sim);
  if (Status s = snapshotData.ConvertRawToReadable(); !s) return R::Failure(Describe() + ": " + s.Error());
  snapshotData.ConvertReadableToPng();
  return RivoSnapshotFile::ToJson(snapshotData.Serialized());
}

// Runs the same tests as Restore but changes neither the stored slots nor the simulation, so a
// caller can try a document first.
Status RivoSnapshot::Check(const nlohmann::ordered_json& json, std::string_view where) const {
  const RivoSimulation* sim = Simulation();
  if (sim == nullptr) return Status::Failure(Describe() + ": no simulation");
  auto read = RivoSnapshotFile::FromJson(json, where);
  if (!read) return Status::Failure(read.Error());
  return RivoSnapshotFile::CheckShape(read.Value(), RivoSnapshotData::ShapeOf(*sim), where);
}

// Expects a snapshot that has already passed CheckShape against the current simulation, as both
// callers ensure; it does not compare sizes or formats with it again.
Status RivoSnapshot::RestoreChecked(const RivoSerializedSnapshot& snapshot) {
  snapshotData.SetSerialized(snapshot);
  snapshotData.ConvertCompressedToReadable();
  // Every GPU copy is made before the simulation is written, so a copy the device refuses
  // leaves the simulation as it was.
  if (Status s = snapshotData.ConvertReadableToRaw(); !s) return Status::Failure(Describe() + ": " + s.Error());
  snapshotData.RawToSimulation(Simulation());
  return {};
}

// Parsing and the shape check come before RestoreChecked, so a document that fails them leaves
// even the stored copies untouched.
Status RivoSnapshot::Restore(const nlohmann::ordered_json& json, std::string_view where) {
  RivoSimulation* sim = Simulation();
  if (sim == nullptr) return Status::Failure(Describe() + ": no simulation");
  auto read = RivoSnapshotFile::FromJson(json, where);
  if (!read) return Status::Failure(read.Error());
  if (Status s = RivoSnapshotFile::CheckShape(read.Value(), RivoSnapshotData::ShapeOf(*sim), where); !s) return s;
  return RestoreChecked(read.Value());
}

Status RivoSnapshot::SaveToFile() {
  auto fail = [](std::string message) {
    engine::Log::Error(message);
    return Status::Failure(std::move(message));
  };
  // The path is settled before Capture, so a bad title or missing directory is found without
  // reading the textures back from the GPU.
  auto path = FinalPath();
  if (!path) return fail(path.Error());
  auto json = Capture();
  if (!json) return fail(json.Error());
  if (Status s = engine::WriteFileAtomically(path.Value(), json.Value().dump()); !s) return fail(Describe() + ": " + s.Error());
  return {};
}

Status RivoSnapshot::LoadFromFile() {
  auto fail = [](std::string message) {
    engine::Log::Error(message + "; the simulation keeps its state");
    return Status::Failure(std::move(message));
  };
  auto path = FinalPath();
  if (!path) return fail(path.Error());
  const std::string where = path.Value().string();
  auto text = engine::ReadWholeFile(path.Value());
  if (!text) return fail(Describe() + ": " + text.Error());
  auto read = RivoSnapshotFile::FromText(text.Value(), where);
  if (!read) return fail(Describe() + ": " + read.Error());
  // Simulation() is dereferenced without a test because FinalPath has already failed if there is
  // none.
  if (Status s = RivoSnapshotFile::CheckShape(read.Value(), RivoSnapshotData::ShapeOf(*Simulation()), where); !s)
    return fail(Describe() + ": " + s.Error());
  // RestoreChecked puts the component's description in its message, so it is not added a second
  // time here.
  if (Status s = RestoreChecked(read.Value()); !s) return fail(s.Error());
  return {};
}

}  // namespace RIVO
