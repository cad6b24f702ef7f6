#include "framework/runtime/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <vector>

namespace pelmox::runtime {
namespace {

using namespace std::chrono_literals;

void report_escaped_exception(const char* where, std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmox: %s: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "pelmox: %s: unknown exception\n", where);
  }
}

// The worker threads: one io_context run by a fixed set of threads, kept busy by a work guard.
class Workers {
 public:
  Workers() : guard_(asio::make_work_guard(context_)) {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      std::thread([this] { run(); }).detach();
    }
  }

  asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  void run() {
    for (;;) {
      try {
        context_.run();
        return;
      } catch (...) {
        // A handler that throws must not take a worker with it.
        report_escaped_exception("worker", std::current_exception());
      }
    }
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
};

Workers& workers() {
  // Never destroyed: tasks may still be parked when the process exits.
  static Workers* instance = new Workers();
  return *instance;
}

// The elastic blocking pool: a queue of jobs and as many threads as the jobs need at once.
class BlockingPool {
 public:
  void submit(detail::UniqueFunction job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    if (queue_.size() <= idle_) {
      // Enough parked threads to take every queued job.
      lock.unlock();
      wake_.notify_one();
      return;
    }
    ++threads_;
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      --threads_;
      // Without any thread the job would never run; with some, it waits for one of them.
      if (threads_ == 0) {
        queue_.pop_back();
        throw;
      }
    }
  }

  detail::BlockingPoolStats stats() {
    std::lock_guard lock(mutex_);
    return {threads_, idle_};
  }

  void set_idle_limit(std::chrono::steady_clock::duration limit) {
    {
      std::lock_guard lock(mutex_);
      idle_limit_ = limit;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        const auto idle_since = std::chrono::steady_clock::now();
        bool has_work = false;
        for (;;) {  // the limit is read on every wake-up, so a changed limit applies at once
          has_work = !queue_.empty();
          const auto deadline = idle_since + idle_limit_;
          if (has_work || std::chrono::steady_clock::now() >= deadline) break;
          wake_.wait_until(lock, deadline);
        }
        --idle_;
        if (!has_work) {
          --threads_;  // idle for too long: retire
          return;
        }
        continue;
      }
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();  // jobs catch their own exceptions (blocking() captures them for the caller)
      job = {};
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<detail::UniqueFunction> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::chrono::steady_clock::duration idle_limit_ = 20s;
};

BlockingPool& blocking_pool() {
  static BlockingPool* instance = new BlockingPool();
  return *instance;
}

}  // namespace

asio::any_io_executor executor() { return workers().executor(); }

void spawn(Task<void> task) {
  asio::co_spawn(executor(), std::move(task), [](std::exception_ptr error) {
    if (error) report_escaped_exception("task", std::move(error));
  });
}

Task<void> sleep_for(std::chrono::steady_clock::duration delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  // A free lock is taken in place: suspending only to be resumed through the worker queue
  // would cost a thread hop and change nothing.
  if (auto guard = try_lock()) co_return std::move(*guard);
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        auto resumer = detail::make_resumer(std::move(handler));
        {
          std::lock_guard lock(state_mutex_);
          if (locked_) {
            waiters_.push_back(std::move(resumer));
            return;
          }
          locked_ = true;
        }
        resumer();
      },
      asio::use_awaitable);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(state_mutex_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::unlock() {
  detail::UniqueFunction next;
  {
    std::lock_guard lock(state_mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // The lock stays taken and passes to the first waiter, so nobody can overtake it.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

namespace detail {

void run_blocking(UniqueFunction job) { blocking_pool().submit(std::move(job)); }

BlockingPoolStats blocking_pool_stats() { return blocking_pool().stats(); }

void set_blocking_idle_limit(std::chrono::steady_clock::duration limit) { blocking_pool().set_idle_limit(limit); }

}  // namespace detail
}  // namespace pelmox::runtime
