/*
 * Implements main-thread tasks whose copies, and the TaskSource that completes them, share one
 * State. Control goes from SetResult or SetError to Finish, which settles the state once and then
 * runs the stored continuations inside that call. OnCompleted on a settled task skips the list and
 * runs the function at once. WhenAll is built from the same parts: one continuation per task and a
 * source of its own.
 */
#include "engine/services/task.h"

#include <stdexcept>
#include <string>

#include "engine/core/guarded_call.h"

namespace engine::services {

Task Task::Completed() { return Task(); }

Task Task::FromError(std::exception_ptr error) {
  TaskSource source;
  source.SetError(std::move(error));
  return source.GetTask();
}

Task::Task() : state_(std::make_shared<State>()) { state_->status = Status::Succeeded; }

std::string Task::ErrorMessage() const {
  if (!state_->error) return {};
  try {
    std::rethrow_exception(state_->error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

namespace {
// Continuations are the caller's code: one that throws is logged and the others still run.
void RunContinuation(const std::function<void(const Task&)>& fn, const Task& task) {
  GuardedCall([&] { fn(task); }, [] { return std::string("services::Task: a continuation"); });
}
}  // namespace

void Task::OnCompleted(std::function<void(const Task&)> fn) const {
  if (IsDone()) {
    RunContinuation(fn, *this);
    return;
  }
  state_->continuations.push_back(std::move(fn));
}

TaskSource::TaskSource() : state_(std::make_shared<Task::State>()) {}

void TaskSource::SetResult() { Finish(Task::Status::Succeeded, nullptr); }

void TaskSource::SetError(std::exception_ptr error) {
  if (!error) error = std::make_exception_ptr(std::runtime_error("task failed without an error"));
  Finish(Task::Status::Failed, std::move(error));
}

void TaskSource::Finish(Task::Status status, std::exception_ptr error) {
  if (state_->status != Task::Status::Pending) return;
  // Status and error are set before any continuation runs, so one that calls OnCompleted or
  // completes this source again meets a finished task.
  state_->status = status;
  state_->error = std::move(error);
  // Continuations may add continuations to other tasks, or drop the last reference to this
  // one; run them from a local list.
  auto continuations = std::move(state_->continuations);
  state_->continuations.clear();
  const Task task(state_);
  for (auto& fn : continuations) RunContinuation(fn, task);
}

Task WhenAll(const std::vector<Task>& tasks) {
  if (tasks.empty()) return Task::Completed();
  struct Join {
    TaskSource source;
    std::vector<Task> tasks;
    std::size_t remaining = 0;
  };
  auto join = std::make_shared<Join>();
  join->tasks = tasks;
  // The full count is set first, because OnCompleted runs at once for finished tasks and a count
  // built up in the loop could reach zero early.
  join->remaining = tasks.size();
  Task result = join->source.GetTask();
  for (const Task& t : tasks) {
    t.OnCompleted([join](const Task&) {
      if (--join->remaining != 0) return;
      // Searched in list order, not in order of completion: if the third task fails before the
      // first does, the first one's error is still the one reported.
      for (const Task& each : join->tasks)
        if (each.IsFailed()) {
          join->source.SetError(each.Error());
          return;
        }
      join->source.SetResult();
    });
  }
  return result;
}

}  // namespace engine::services
