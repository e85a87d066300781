#pragma once
// Records the runtime keeps for routines and delayed calls.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine::detail {

struct RoutineRecord {
  RoutineId id = 0;
  Ref<Component> host;
  const Component* hostPtr = nullptr;  // identity for lookups; valid while host is alive
  std::string name;
  RoutineCoroutine handle{};
  RoutineRecord* parent = nullptr;  // waiting for this routine to end
  RoutineRecord* child = nullptr;   // this routine waits for child
  bool running = false;             // inside resume(): must not be destroyed now
  bool stopRequested = false;
  bool dead = false;                // finished or stopped; removed at compaction
};

struct DelayedCall {
  Ref<Component> owner;
  const Component* ownerPtr = nullptr;
  std::string name;
  double due = 0.0;
  float interval = -1.0f;
  std::uint64_t seq = 0;
  std::function<void()> fn;
  bool cancelled = false;
};

}  // namespace engine::detail
