#include "engine/platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// Runs frames that each take work[i] seconds on a made-up clock that the pacer's waits
// advance; returns the start time of every frame.
std::vector<double> Starts(FramePacer& pacer, int rate, const std::vector<double>& work) {
  std::vector<double> starts;
  double now = 0.0;
  for (double w : work) {
    starts.push_back(now);
    now += w;
    now += pacer.AfterFrame(now, rate);
  }
  return starts;
}

TEST(FramePacer, FramesStartOnTheTargetRatesScheduleWhateverTheirWork) {
  FramePacer pacer;
  const double p = 1.0 / 45.0;
  const auto starts = Starts(pacer, 45, {0.001, 0.005, 0.010, 0.002, 0.020, 0.001});
  // The first frame sets the schedule; from the second on, starts are one period apart.
  for (std::size_t i = 2; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], p, 1e-9) << i;
}

TEST(FramePacer, AnOverrunStartsTheNextFrameAtOnceWithoutABurstAfterIt) {
  FramePacer pacer;
  const double p = 1.0 / 45.0;
  const auto starts = Starts(pacer, 45, {0.001, 0.001, 0.200, 0.001, 0.001, 0.001});
  EXPECT_NEAR(starts[3] - starts[2], 0.200, 1e-9) << "the long frame's successor starts right after it";
  EXPECT_NEAR(starts[4] - starts[3], p, 1e-9) << "then one period again, not a catch-up";
  EXPECT_NEAR(starts[5] - starts[4], p, 1e-9);
}

TEST(FramePacer, NoTargetNoWaitAndARateChangeRestartsTheSchedule) {
  FramePacer pacer;
  for (double t : {0.0, 0.001, 0.002}) EXPECT_EQ(pacer.AfterFrame(t, -1), 0.0);
  EXPECT_EQ(pacer.AfterFrame(1.0, 30), 0.0);
  EXPECT_NEAR(pacer.AfterFrame(1.01, 30), 1.0 / 30.0 - 0.01, 1e-9);
  EXPECT_EQ(pacer.AfterFrame(2.0, 60), 0.0) << "a new rate starts a new schedule";
  EXPECT_NEAR(pacer.AfterFrame(2.001, 60), 1.0 / 60.0 - 0.001, 1e-9);
  pacer.Reset();
  EXPECT_EQ(pacer.AfterFrame(5.0, 60), 0.0);
}

}  // namespace
}  // namespace engine
