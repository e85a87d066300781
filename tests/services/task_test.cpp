#include "engine/services/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/log.h"

namespace engine::services {
namespace {

// Continuations are the caller's code: one that throws (anything) is one error line and the
// continuations after it still run, whether they were waiting or added after completion.
TEST(Task, AContinuationThatThrowsIsOneErrorLineAndTheOthersStillRun) {
  LogCapture logs;
  TaskSource source;
  const Task task = source.GetTask();
  std::vector<int> ran;
  task.OnCompleted([&](const Task&) { ran.push_back(1); });
  task.OnCompleted([](const Task&) { throw std::runtime_error("broken listener"); });
  task.OnCompleted([&](const Task&) { ran.push_back(3); });
  source.SetResult();
  task.OnCompleted([](const Task&) { throw 5; });
  task.OnCompleted([&](const Task& t) { ran.push_back(t.GetStatus() == Task::Status::Succeeded ? 5 : -1); });
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(logs.Count(LogLevel::Error), 2);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "broken listener"));
}

}  // namespace
}  // namespace engine::services
