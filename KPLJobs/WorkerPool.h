// WorkerPool: a fixed number of threads taking tasks from a bounded queue.
// Submit waits while the queue is full, so a producer never runs further
// ahead of the workers than the queue allows. The destructor lets the
// queued tasks finish, then joins the threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kpljobs {

class WorkerPool {
 public:
  WorkerPool(unsigned threads, std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i) {
      workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    notEmpty_.notify_all();
    workers_.clear();  // jthreads join
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return tasks_.size() < capacity_; });
    tasks_.push_back(std::move(task));
    lock.unlock();
    notEmpty_.notify_one();
  }

 private:
  void Work(const std::stop_token& stop) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !tasks_.empty() || closing_ || stop.stop_requested(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      notFull_.notify_one();
      task();
    }
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace kpljobs
