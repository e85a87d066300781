/*
 * Copies a scene object with Runtime::Copy and reports references in the copy that still lead into
 * the source. The replaced global new and delete record the blocks made during the copy, Pair
 * walks both trees in step to map source handle slots to their counterparts, and two checks use
 * that map. The first compares the references that components declare through VisitReferences; the
 * second scans the recorded blocks for handles that were not declared. Recording must be off
 * before the bookkeeping starts, and the declared fields must be collected before the scan, which
 * looks them up.
 */
#include "copy_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/component.h"
#include "engine/core/references.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

// Allocation record --------------------------------------------------------------------
//
// While a copy is checked, every block operator new hands out on this thread is recorded (and
// dropped again when it is freed), so that the check can scan what the copy allocated. The
// record is a fixed array taken with malloc, so recording never allocates through new itself.

namespace {

struct Block {
  const std::byte* begin = nullptr;  // null once freed
  std::size_t size = 0;
};

constexpr std::size_t kMaxBlocks = std::size_t{1} << 20;
Block* g_blocks = nullptr;
std::size_t g_blockCount = 0;
bool g_overflow = false;
// Per thread, so blocks made by other threads during the copy stay out of the record. The array
// and its count are shared globals, so one thread at a time may run a check.
thread_local bool t_recording = false;

// Appends in allocation order, which the scan relies on to tell whose copy made a block. When the
// array is missing or full the block is left out, and g_overflow makes the check report that.
void Record(void* p, std::size_t n) {
  if (g_blocks == nullptr) g_blocks = static_cast<Block*>(std::malloc(sizeof(Block) * kMaxBlocks));
  if (g_blocks == nullptr || g_blockCount == kMaxBlocks) {
    g_overflow = true;
    return;
  }
  g_blocks[g_blockCount++] = Block{static_cast<const std::byte*>(p), n};
}

// Searches from the newest entry back and clears it in place, so the order of the others stays. An
// address handed out twice has its older entry cleared already, and a block from before the
// recording matches nothing.
void Forget(void* p) {
  for (std::size_t i = g_blockCount; i-- > 0;)
    if (g_blocks[i].begin == p) {
      g_blocks[i].begin = nullptr;
      return;
    }
}

// malloc(0) may return null, which would read as a failure, so one byte is asked for; the record
// keeps the true size 0, and the scan reads nothing from such a block.
void* Allocate(std::size_t n) noexcept {
  void* p = std::malloc(n != 0 ? n : 1);
  if (p != nullptr && t_recording) Record(p, n);
  return p;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  if (t_recording) Forget(p);
  std::free(p);
}

}  // namespace

// These replace the global operators for the whole program. Each form of new here takes its memory
// from malloc and each form of delete gives it back through free, so the two sets have to change
// together.
void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace copycheck {

namespace {

/// Where the slot pointer and the generation sit inside a Ref, found from a Ref's own bytes so
/// that the scan does not assume the member order.
struct RefLayout {
  std::size_t slotOffset = 0;
  std::size_t generationOffset = 0;
  bool ok = false;
};

// Builds a Ref from a known slot address and generation, then searches its bytes at each offset
// for both patterns. On a 64-bit platform a Ref with the pointer first would give offsets 0 and 8.
RefLayout FindRefLayout() {
  static engine::HandleSlot probe;
  constexpr std::uint32_t kGeneration = 0xC0DE5EEDu;
  const engine::Ref<engine::SceneObject> ref(&probe, kGeneration);
  unsigned char bytes[sizeof ref];
  std::memcpy(bytes, static_cast<const void*>(&ref), sizeof ref);
  RefLayout layout;
  bool slotFound = false, generationFound = false;
  const engine::HandleSlot* probeAddress = &probe;
  for (std::size_t i = 0; i + sizeof probeAddress <= sizeof ref; ++i)
    if (std::memcmp(bytes + i, &probeAddress, sizeof probeAddress) == 0) {
      layout.slotOffset = i;
      slotFound = true;
    }
  for (std::size_t i = 0; i + sizeof kGeneration <= sizeof ref; ++i)
    if (std::memcmp(bytes + i, &kGeneration, sizeof kGeneration) == 0) {
      layout.generationOffset = i;
      generationFound = true;
    }
  layout.ok = slotFound && generationFound;
  return layout;
}

struct Seen {
  const void* field;  // the address of the handle's slot pointer
  engine::HandleSlot* slot;
  std::uint32_t generation;
};

class Collect final : public engine::ReferenceVisitor {
 public:
  std::vector<Seen> seen;

 protected:
  // The arguments are references, so &slot is the address of the handle's own field, which the
  // scan can compare with a place in memory. The values are copied and left unchanged.
  void Visit(engine::HandleSlot*& slot, std::uint32_t& generation) override {
    seen.push_back({static_cast<const void*>(&slot), slot, generation});
  }
};

std::vector<Seen> Declared(engine::Component& c) {
  Collect collect;
  c.VisitReferences(collect);
  return collect.seen;
}

bool Live(const engine::HandleSlot* slot, std::uint32_t generation) {
  return slot != nullptr && slot->generation == generation;
}

struct Entry {
  std::uint32_t generation = 0;
  std::string what;                      // "object 'A/B'" or "Type on 'A/B'"
  engine::HandleSlot* copySlot = nullptr;  // its copy
  std::uint32_t copyGeneration = 0;
};

struct Pairing {
  std::unordered_map<const engine::HandleSlot*, Entry> source;
  std::vector<std::pair<engine::Component*, engine::Component*>> components;  // source, copy
};

std::string Describe(const engine::Component& c) { return c.TypeName() + " on '" + PathOf(c.Object()) + "'"; }

// Matches components and children by index, so the copy has to keep their order. A differing count
// is reported and ends this branch, since later pairs would be guesswork; other branches are still
// walked.
void Pair(const engine::SceneObject& src, const engine::SceneObject& cpy, Pairing& out,
          std::vector<std::string>& problems) {
  const engine::Ref<engine::SceneObject> s = src.Handle(), k = cpy.Handle();
  out.source[s.Slot()] = Entry{s.Generation(), "object '" + PathOf(src) + "'", k.Slot(), k.Generation()};
  const auto& sc = src.Components();
  const auto& kc = cpy.Components();
  if (sc.size() != kc.size()) {
    problems.push_back("'" + PathOf(src) + "': " + std::to_string(sc.size()) + " components, its copy " +
                       std::to_string(kc.size()));
    return;
  }
  for (std::size_t i = 0; i < sc.size(); ++i) {
    const engine::Ref<engine::Component> a = sc[i]->Handle(), b = kc[i]->Handle();
    out.source[a.Slot()] = Entry{a.Generation(), Describe(*sc[i]), b.Slot(), b.Generation()};
    out.components.emplace_back(sc[i].get(), kc[i].get());
  }
  const auto& schildren = src.Transform().Children();
  const auto& kchildren = cpy.Transform().Children();
  if (schildren.size() != kchildren.size()) {
    problems.push_back("'" + PathOf(src) + "': " + std::to_string(schildren.size()) + " children, its copy " +
                       std::to_string(kchildren.size()));
    return;
  }
  for (std::size_t i = 0; i < schildren.size(); ++i) Pair(schildren[i]->Object(), kchildren[i]->Object(), out, problems);
}

std::string NameOf(const Pairing& pairing, const engine::HandleSlot* slot, std::uint32_t generation) {
  if (!Live(slot, generation)) return "nothing (a null or stale handle)";
  auto it = pairing.source.find(slot);
  return it != pairing.source.end() ? it->second.what + " of the source" : "something outside the source";
}

}  // namespace

std::string PathOf(const engine::SceneObject& object) {
  std::string path = object.Name();
  for (const engine::NodeTransform* p = object.Transform().Parent(); p != nullptr; p = p->Parent())
    path = p->Object().Name() + "/" + path;
  return path;
}

CopyResult CopyAndCheck(engine::Runtime& runtime, const engine::SceneObject& source, engine::NodeTransform& parent) {
  CopyResult result;
  static const RefLayout layout = FindRefLayout();
  if (!layout.ok) {
    result.problems.push_back("copy check: cannot find the slot and generation inside a Ref");
    return result;
  }

  g_blockCount = 0;
  g_overflow = false;
  t_recording = true;
  engine::SceneObject& copy = runtime.Copy(source, &parent);
  t_recording = false;
  result.copy = &copy;
  if (g_overflow) result.problems.push_back("copy check: more allocations than the record holds");

  Pairing pairing;
  Pair(source, copy, pairing, result.problems);
  result.components = static_cast<int>(pairing.components.size());

  // Declared references: the copy's must be the source's, moved onto the copies.
  std::unordered_set<const void*> declaredFields;
  for (const auto& [src, cpy] : pairing.components) {
    const std::vector<Seen> s = Declared(*src), k = Declared(*cpy);
    result.declaredReferences += static_cast<int>(k.size());
    // Collected before the counts are compared, so the scan still knows this component's fields
    // when the loop moves on early.
    for (const Seen& seen : k) declaredFields.insert(seen.field);
    if (s.size() != k.size()) {
      result.problems.push_back(Describe(*cpy) + ": declares " + std::to_string(k.size()) + " references, its source " +
                                std::to_string(s.size()));
      continue;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A reference that is null, stale or leads outside the source must be carried over
      // unchanged. One to a paired slot must become its counterpart: if the source names its child
      // 'A/B', the copy must name the slot and generation of the copied 'A/B'.
      engine::HandleSlot* expectedSlot = s[i].slot;
      std::uint32_t expectedGeneration = s[i].generation;
      if (Live(s[i].slot, s[i].generation)) {
        auto inside = pairing.source.find(s[i].slot);
        if (inside != pairing.source.end()) {
          expectedSlot = inside->second.copySlot;
          expectedGeneration = inside->second.copyGeneration;
        }
      }
      if (k[i].slot == expectedSlot && k[i].generation == expectedGeneration) continue;
      result.problems.push_back(Describe(*cpy) + ": declared reference " + std::to_string(i) + " names " +
                                NameOf(pairing, k[i].slot, k[i].generation) + " where its source names " +
                                NameOf(pairing, s[i].slot, s[i].generation));
    }
  }

  // Every handle in what the copy allocated: one into the source that no declared field holds
  // is a reference the copy keeps without declaring it.
  std::unordered_map<const void*, engine::Component*> componentBlocks;
  // The cast to const void* gives the start of the complete object, which a block's begin can
  // equal even if the Component base sits at an offset inside it.
  for (const auto& [src, cpy] : pairing.components) componentBlocks[dynamic_cast<const void*>(cpy)] = cpy;
  engine::Component* owner = nullptr;  // the copied component whose copy made the block
  // Blocks come in allocation order, so one that is not a component is credited to the last
  // component block before it; until the first of those, owner is null.
  for (std::size_t b = 0; b < g_blockCount; ++b) {
    const Block block = g_blocks[b];
    if (block.begin == nullptr) continue;
    bool isComponent = false;
    if (auto it = componentBlocks.find(block.begin); it != componentBlocks.end()) {
      owner = it->second;
      isComponent = true;
    }
    constexpr std::size_t kStep = alignof(engine::HandleSlot*);
    // A Ref holds a pointer and so starts on pointer alignment. With 16-byte Refs and 8-byte
    // steps, a 40-byte block is read at 0, 8, 16 and 24, and a block smaller than a Ref not at
    // all.
    for (std::size_t at = 0; at + sizeof(engine::Ref<engine::SceneObject>) <= block.size; at += kStep) {
      const engine::HandleSlot* slot = nullptr;
      std::uint32_t generation = 0;
      std::memcpy(&slot, block.begin + at + layout.slotOffset, sizeof slot);
      std::memcpy(&generation, block.begin + at + layout.generationOffset, sizeof generation);
      auto hit = pairing.source.find(slot);
      // The bytes may be anything, so slot is first looked up as a plain key; Live follows the
      // pointer last, once it is known to be a source slot.
      if (hit == pairing.source.end() || hit->second.generation != generation || !Live(slot, generation)) continue;
      const void* field = block.begin + at + layout.slotOffset;
      const std::string holder = owner != nullptr ? Describe(*owner) : std::string("the copy's own storage");
      // A declared field found here was visited but not moved onto the copy; an undeclared one
      // could not show up in the comparison above.
      if (declaredFields.count(field) != 0) {
        result.problems.push_back(holder + ": a declared reference still names " + hit->second.what +
                                  " of the source");
      } else {
        result.problems.push_back(holder + ": keeps a reference it does not declare, to " + hit->second.what +
                                  " of the source (" +
                                  (isComponent ? "byte " + std::to_string(at) + " of the component"
                                               : "in heap storage its copy allocated") +
                                  ")");
      }
    }
  }
  g_blockCount = 0;
  return result;
}

}  // namespace copycheck
