#pragma once
// How the placement runs its footprint test: a batch of downward rays scheduled on the physics
// world's worker threads (PhysicsWorld::ScheduleRays) and polled by the main thread. A service
// of the runtime, made on first use with this default; a test puts a subclass in its place to
// see the queries and to decide in which frame a batch counts as finished.

#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/physics/query.h"

namespace engine {
class Runtime;
}

namespace Tessarin::Miniva {

class FootprintRays {
 public:
  virtual ~FootprintRays() = default;

  /// The runtime's instance (this default unless one was set).
  static FootprintRays& Of(engine::Runtime& runtime);

  /// Starts the queries on runtime's physics world, at least minQueriesPerJob per work item.
  virtual engine::RayBatch Schedule(engine::Runtime& runtime, std::vector<engine::RayQuery> queries,
                                    int minQueriesPerJob);
  /// Whether the batch has finished; polled once per frame, never blocks.
  virtual bool IsDone(const engine::RayBatch& batch) { return batch.IsDone(); }
};

}  // namespace Tessarin::Miniva
