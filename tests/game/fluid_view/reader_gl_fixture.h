#pragma once
// The liquid GPU fixture (whose fresh runtime brings a clean reader) and a handler that records results.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_reader.h"

namespace RIVO::testing {

/// Records every delivery (a copy of the colours) and the simulation it came from.
struct RecordingHandler : ISampleHandler {
  std::vector<std::vector<engine::Color>> calls;
  RivoSimulation* simulation = nullptr;
  void HandleSamples(RivoSimulation& sim, const std::vector<engine::Color>& samples) override {
    calls.push_back(samples);
    simulation = &sim;
  }
};

// The reader's batch state belongs to the fixture's runtime, so every test starts with none.
class ReaderGlTest : public FluidGlTest {
 protected:
  /// Calls Update until the batch in flight (and nothing newer) has been delivered; returns
  /// how many calls it took. The GPU finishes quickly, but a fence may need a few polls.
  int UpdateUntilReady(int limit = 2000) {
    int calls = 0;
    do {
      RivoReader::Update();
      ++calls;
      if (RivoReader::Ready()) break;
      std::this_thread::yield();
    } while (calls < limit);
    EXPECT_TRUE(RivoReader::Ready()) << "the read-back did not arrive";
    return calls;
  }
};

}  // namespace RIVO::testing
