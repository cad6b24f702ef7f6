// The asynchronous run time: worker threads for asynchronous commands and background tasks,
// an elastic pool for blocking work (HTTP, Python runs, file I/O) that coroutines await,
// timers, and FIFO asynchronous locks that hold no thread while waiting.
//
// Nothing here touches GTK; answers and events reach the main loop through the framework.
// Nothing here waits either: the main thread may call spawn() and executor() freely.
//
// The run time starts on first use and is never torn down: the process ends with its threads
// still parked (the program exits from inside the event loop).
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace pelmox::runtime {

template <class T = void>
using Task = asio::awaitable<T>;

// The executor of the worker threads (max(2, hardware threads) of them).
asio::any_io_executor executor();

// Starts a detached task on the workers and returns at once. An exception escaping the task
// is written to stderr.
void spawn(Task<void> task);

// Runs `work` on the blocking pool and resumes the caller on its executor (a worker) when it
// is done. The pool grows when all its threads are busy, so a blocking call never waits for
// another; threads idle for a while retire. An exception thrown by `work` is rethrown in the
// caller.
//
// A pool thread may retire once its job is over: a child process must not tie its life to
// the thread that started it (PR_SET_PDEATHSIG fires on thread exit).
//
// `work` captures by reference: the caller's frame outlives the call. g++ 12 destroys a
// closure or aggregate temporary twice when it stands inside a `co_await` expression, so a
// lambda that owns a string or a shared_ptr, written in place, would corrupt the heap; the
// static_assert below refuses it. A callable that must own data: name it first and pass
// std::ref(job). The same caution holds for every `co_await f(Aggregate{...})`.
template <class F>
Task<std::invoke_result_t<F>> blocking(F work);

// Suspends the calling task for `delay` without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration delay);

// Awaits `task` for at most `limit`. Gives the task's value (true for a void task) when it
// finished in time, and rethrows its exception; gives nullopt (false) when time ran out. The
// task is not cancelled: it runs on by itself and its late result, value or exception, is
// dropped. Use it for work that is safe to abandon.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, std::chrono::steady_clock::duration limit);
Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit);

// ---------------------------------------------------------------------------------------------
// Implementation details.

namespace detail {

// A move-only `void()` callable (std::function needs copies; completion handlers are move-only).
class UniqueFunction {
 public:
  UniqueFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}
  void operator()() { impl_->call(); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : f(std::move(f)) {}
    void call() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// Wraps a coroutine's completion handler: resume() posts it to the handler's own executor, so
// the awaiting task never continues on the thread that resumed it.
template <class Handler>
UniqueFunction make_resumer(Handler handler) {
  return [h = std::move(handler)]() mutable {
    auto ex = asio::get_associated_executor(h);
    asio::post(ex, std::move(h));
  };
}

// Queues `job` on the blocking pool, starting a thread when none is idle.
void run_blocking(UniqueFunction job);

struct BlockingPoolStats {
  std::size_t threads = 0;
  std::size_t idle = 0;
};
BlockingPoolStats blocking_pool_stats();
// How long an idle pool thread waits for work before it retires (tests shorten it).
void set_blocking_idle_limit(std::chrono::steady_clock::duration limit);

// The outcome of a call: its value (or completion, for void) or its exception.
template <class R>
class Outcome {
 public:
  template <class F>
  // NOLINTNEXTLINE(bugprone-exception-escape): f()'s exceptions are caught; storing the exception_ptr cannot throw
  void capture(F& f) noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        state_.template emplace<1>();
      } else {
        state_.template emplace<1>(f());
      }
    } catch (...) {
      state_.template emplace<2>(std::current_exception());
    }
  }
  void set_exception(std::exception_ptr e) { state_.template emplace<2>(std::move(e)); }
  template <class V>
  void set_value(V&& v) {
    state_.template emplace<1>(std::forward<V>(v));
  }
  void set_done() { state_.template emplace<1>(); }

  R take() {
    if (state_.index() == 2) std::rethrow_exception(std::get<2>(state_));
    if constexpr (!std::is_void_v<R>) return std::move(std::get<1>(state_));
  }

 private:
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::variant<std::monostate, Value, std::exception_ptr> state_;
};

// The race of with_timeout: the first of "finished" and "time is up" decides.
template <class T>
struct TimeoutRace {
  std::mutex mutex;
  bool decided = false;
  bool finished = false;
  Outcome<T> outcome;
  UniqueFunction waiter;
};

template <class T>
Task<bool> await_with_timeout(std::shared_ptr<TimeoutRace<T>> race, Task<T> task,
                              std::chrono::steady_clock::duration limit) {
  // The task runs as a task of its own, so giving up on it never waits for it.
  asio::co_spawn(
      executor(),
      [](std::shared_ptr<TimeoutRace<T>> race, Task<T> task) -> Task<void> {
        Outcome<T> outcome;
        try {
          if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.set_done();
          } else {
            outcome.set_value(co_await std::move(task));
          }
        } catch (...) {
          outcome.set_exception(std::current_exception());
        }
        UniqueFunction waiter;
        {
          std::lock_guard lock(race->mutex);
          if (race->decided) co_return;  // too late: the result is dropped
          race->decided = true;
          race->finished = true;
          race->outcome = std::move(outcome);
          waiter = std::move(race->waiter);
        }
        if (waiter) waiter();
      }(race, std::move(task)),
      [](const std::exception_ptr&) {});

  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  timer.async_wait([race](const std::error_code& error) {
    if (error) return;
    UniqueFunction waiter;
    {
      std::lock_guard lock(race->mutex);
      if (race->decided) return;
      race->decided = true;
      waiter = std::move(race->waiter);
    }
    if (waiter) waiter();
  });

  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&race](auto handler) {
        auto resumer = make_resumer(std::move(handler));
        {
          std::lock_guard lock(race->mutex);
          if (!race->decided) {
            race->waiter = std::move(resumer);
            return;
          }
        }
        resumer();
      },
      asio::use_awaitable);
  timer.cancel();
  std::lock_guard lock(race->mutex);
  co_return race->finished;
}

}  // namespace detail

// A lock that admits one holder. Waiters queue in arrival order and suspend without holding a
// thread; on release the lock passes straight to the first waiter, which resumes on its
// executor. The lock is released when the Guard is destroyed, on every way out of the section.
class AsyncMutex {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { unlock(); }
    // Releases early; the guard then owns nothing.
    void unlock();
    bool owns_lock() const { return mutex_ != nullptr; }
    explicit operator bool() const { return owns_lock(); }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits (in arrival order) until the lock is this caller's; a free lock is taken without
  // suspending, on the calling thread.
  Task<Guard> lock();
  // Takes the lock only if it is free and nobody waits; never suspends.
  std::optional<Guard> try_lock();

 private:
  void unlock();

  std::mutex state_mutex_;
  bool locked_ = false;
  std::deque<detail::UniqueFunction> waiters_;  // resumers, first come first served
};

// AsyncMutex plus the data it guards; only the holder of a Guard reaches the data.
template <class T>
class AsyncLock {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) noexcept = default;
    T& operator*() const { return *data_; }
    T* operator->() const { return data_; }
    void unlock() { guard_.unlock(); }

   private:
    friend class AsyncLock;
    Guard(AsyncMutex::Guard guard, T* data) : guard_(std::move(guard)), data_(data) {}
    AsyncMutex::Guard guard_;
    T* data_;
  };

  template <class... Args>
  explicit AsyncLock(Args&&... args) : data_(std::forward<Args>(args)...) {}

  Task<Guard> lock() { co_return Guard(co_await mutex_.lock(), &data_); }
  std::optional<Guard> try_lock() {
    auto guard = mutex_.try_lock();
    if (!guard) return std::nullopt;
    return Guard(std::move(*guard), &data_);
  }

 private:
  AsyncMutex mutex_;
  T data_;
};

template <class F>
Task<std::invoke_result_t<F>> blocking(F work) {
  using R = std::invoke_result_t<F>;
  static_assert(!std::is_reference_v<R>, "blocking() returns values, not references");
  static_assert(std::is_trivially_destructible_v<F>,
                "capture by reference, or name the callable and pass std::ref(job) (see above)");
  detail::Outcome<R> outcome;
  // The job refers to `work` and `outcome` in this suspended frame; it touches neither after
  // it has handed the resumption back.
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&outcome, &work](auto handler) {
        detail::run_blocking([&outcome, &work, resume = detail::make_resumer(std::move(handler))]() mutable {
          outcome.capture(work);
          resume();
        });
      },
      asio::use_awaitable);
  co_return outcome.take();
}

template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, std::chrono::steady_clock::duration limit) {
  auto race = std::make_shared<detail::TimeoutRace<T>>();
  bool finished = co_await detail::await_with_timeout<T>(race, std::move(task), limit);
  if (!finished) co_return std::nullopt;
  co_return race->outcome.take();
}

inline Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit) {
  auto race = std::make_shared<detail::TimeoutRace<void>>();
  bool finished = co_await detail::await_with_timeout<void>(race, std::move(task), limit);
  if (finished) race->outcome.take();
  co_return finished;
}

inline AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

inline void AsyncMutex::Guard::unlock() {
  if (auto* mutex = std::exchange(mutex_, nullptr)) mutex->unlock();
}

}  // namespace pelmox::runtime
