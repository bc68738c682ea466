// SPDX-License-Identifier: MIT
// Threads kept for the whole run. Creating and joining a thread costs about
// 33 us here, and every entry's cycle runs five jobs beside its main thread
// (the stored snapshot's signature, the line breaks, the file's writes, the
// new snapshot's signature, the closing of a replaced snapshot): so a job
// starts on a thread that an earlier job left idle, and its thread goes back
// to idle when it ends.
//
// A job starts on an idle kept thread, or on a new one when none is idle, so
// jobs that wait on one another never wait for a thread. Idle threads are
// never joined and their room never freed: they keep nothing from exiting,
// and exiting destroys nothing that they use. A job itself must not outlive
// what it works on: its handle waits for it when dropped, so a job started
// by an object of main's scope has ended before main returns.
#pragma once

#include <future>
#include <type_traits>
#include <utility>

namespace pagewatch {

// The end of a job started by startJob: its result, or what it threw.
template <class Result>
class Job {
 public:
  Job() = default;
  explicit Job(std::future<Result> end) : end_(std::move(end)) {}
  Job(Job&&) noexcept = default;
  // Waits for the job this handle held, if any.
  Job& operator=(Job&& other) noexcept {
    wait();
    end_ = std::move(other.end_);
    return *this;
  }
  ~Job() { wait(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Whether the handle holds a job whose end is not yet taken.
  bool holds() const { return end_.valid(); }
  // Returns once the job has ended (at once if the handle holds none).
  void wait() const {
    if (end_.valid()) end_.wait();
  }
  // Waits for the job and gives its result, or throws what it threw. Once:
  // the handle then holds none.
  Result get() { return end_.get(); }

 private:
  std::future<Result> end_;
};

// startJob's own step: runs task on a kept thread. Throws std::system_error
// when neither an idle thread nor a new one can be had; the task is then
// never run.
void startOnKeptThread(std::packaged_task<void()> task);

// Runs job() on a kept thread; its function is destroyed before the handle
// sees the end, so what it holds is released by then. Throws
// std::system_error, and job is destroyed unrun, when no thread can be had.
template <class Function>
Job<std::invoke_result_t<Function&>> startJob(Function job) {
  using Result = std::invoke_result_t<Function&>;
  std::packaged_task<Result()> task([job = std::move(job)]() mutable {
    Function ending = std::move(job);  // destroyed when it returns, before its result is set
    return ending();
  });
  Job<Result> handle(task.get_future());
  startOnKeptThread(std::packaged_task<void()>(std::move(task)));
  return handle;
}

}  // namespace pagewatch
