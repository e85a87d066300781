#pragma once
// Main-thread tasks: the result of an asynchronous service call (success or an error)
// with continuations. A continuation added after completion runs at once; one added
// before runs inside the call that completes the task. A continuation that throws is logged
// (one error line) and the others still run. No threads, no locks: services
// complete their tasks on the main thread, from a frame callback or at once.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::services {

class Task {
 public:
  enum class Status { Pending, Succeeded, Failed };

  /// A task that already succeeded.
  static Task Completed();
  /// A task that already failed with error (must not be null).
  static Task FromError(std::exception_ptr error);

  /// A default-constructed task is complete (succeeded), as an empty set of work is.
  Task();

  Status GetStatus() const { return state_->status; }
  bool IsDone() const { return state_->status != Status::Pending; }
  bool IsFailed() const { return state_->status == Status::Failed; }
  /// The error of a failed task, else null.
  std::exception_ptr Error() const { return state_->error; }
  /// The error's what() text ("" when it is not a std::exception or the task did not fail).
  std::string ErrorMessage() const;
  /// Calls fn(task) when the task completes, at once when it already has.
  void OnCompleted(std::function<void(const Task&)> fn) const;

 private:
  friend class TaskSource;
  struct State {
    Status status = Status::Pending;
    std::exception_ptr error;
    std::vector<std::function<void(const Task&)>> continuations;
  };
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

/// The producer side of one pending task. Completing twice is ignored.
class TaskSource {
 public:
  TaskSource();
  Task GetTask() const { return Task(state_); }
  void SetResult();
  void SetError(std::exception_ptr error);
  bool IsDone() const { return state_->status != Task::Status::Pending; }

 private:
  void Finish(Task::Status status, std::exception_ptr error);
  std::shared_ptr<Task::State> state_;
};

/// A task that ends once every task of tasks has ended; it fails with the first error (in
/// list order) when any failed. An empty list gives a completed task.
Task WhenAll(const std::vector<Task>& tasks);

}  // namespace engine::services
