// Process-wide installation of the platform services.
//
// Each service (settings hive, prompt, process launcher, locale and clock,
// abort) has one current implementation that the host chooses at start-up;
// tests install doubles with ScopedInstall for the length of a test. A
// thread may install its own (ThreadScopedInstall), which that thread's
// calls use instead: a server answers each request with its own prompt.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kpl::platform {

// Holds the current implementation of service T; DefaultFactory makes the
// one used when nobody installed another.
template <typename T>
class Installed {
 public:
  // The current implementation, created from the default on first use.
  static std::shared_ptr<T> Get() {
    if (const auto& own = ThreadSlot()) return own;
    std::lock_guard lock(Mutex());
    auto& slot = Slot();
    if (!slot) slot = T::MakeDefault();
    return slot;
  }
  // Installs `next` (null restores the default) and returns the previous one.
  static std::shared_ptr<T> Install(std::shared_ptr<T> next) {
    std::lock_guard lock(Mutex());
    auto& slot = Slot();
    std::swap(slot, next);
    return next;
  }
  // Installs `next` for the calling thread only (null: the process's again)
  // and returns the thread's previous one.
  static std::shared_ptr<T> InstallForThread(std::shared_ptr<T> next) {
    std::swap(ThreadSlot(), next);
    return next;
  }

 private:
  static std::shared_ptr<T>& ThreadSlot() {
    static thread_local std::shared_ptr<T> slot;
    return slot;
  }
  static std::shared_ptr<T>& Slot() {
    static std::shared_ptr<T> slot;
    return slot;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
};

// Installs an implementation for the life of the object, then puts the
// previous one back.
template <typename T>
class ScopedInstall {
 public:
  explicit ScopedInstall(std::shared_ptr<T> impl) : previous_(Installed<T>::Install(std::move(impl))) {}
  ~ScopedInstall() { Installed<T>::Install(std::move(previous_)); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  std::shared_ptr<T> previous_;
};

// The same for the calling thread only.
template <typename T>
class ThreadScopedInstall {
 public:
  explicit ThreadScopedInstall(std::shared_ptr<T> impl) : previous_(Installed<T>::InstallForThread(std::move(impl))) {}
  ~ThreadScopedInstall() { Installed<T>::InstallForThread(std::move(previous_)); }
  ThreadScopedInstall(const ThreadScopedInstall&) = delete;
  ThreadScopedInstall& operator=(const ThreadScopedInstall&) = delete;

 private:
  std::shared_ptr<T> previous_;
};

}  // namespace kpl::platform
