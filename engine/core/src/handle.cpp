#include "engine/core/handle.h"

#include <deque>
#include <vector>

namespace engine::detail {
namespace {

// Slots live in a deque so their addresses never move; released slots are reused with
// a new generation, so stale handles read null rather than another target.
struct SlotTable {
  std::deque<HandleSlot> slots;
  std::vector<HandleSlot*> free;
};

SlotTable& Table() {
  static SlotTable table;
  return table;
}

}  // namespace

HandleSlot* AcquireSlot(void* target) {
  SlotTable& t = Table();
  HandleSlot* slot;
  if (!t.free.empty()) {
    slot = t.free.back();
    t.free.pop_back();
  } else {
    slot = &t.slots.emplace_back();
  }
  slot->target = target;
  return slot;
}

void ReleaseSlot(HandleSlot* slot) {
  if (slot == nullptr) return;
  slot->target = nullptr;
  ++slot->generation;
  if (slot->generation == 0) slot->generation = 1;
  Table().free.push_back(slot);
}

}  // namespace engine::detail
