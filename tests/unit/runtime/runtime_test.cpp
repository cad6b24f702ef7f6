#include "framework/runtime/runtime.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmox::runtime {
namespace {

using namespace std::chrono_literals;

// Runs a task on the workers and waits for it from the test thread, at most 20 s.
template <class T>
T run(Task<T> task) {
  return pelmox::testing::run_task(std::move(task), std::chrono::seconds(20));
}

bool on_worker_thread(const asio::any_io_executor& ex) {
  auto* io = ex.target<asio::io_context::executor_type>();
  return io != nullptr && io->running_in_this_thread();
}

// A gate that test code opens from any thread; waiters block their (pool) thread.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts arrivals; every arrival waits until `expected` threads have arrived (or time is up).
class Rendezvous {
 public:
  explicit Rendezvous(int expected) : expected_(expected) {}
  bool arrive_and_wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    if (++arrived_ >= expected_) cv_.notify_all();
    return cv_.wait_for(lock, limit, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int arrived_ = 0;
  int expected_;
};

TEST(RuntimeBlocking, RunsOffTheWorkersAndResumesOnAWorkerWithTheValue) {
  auto result = run([]() -> Task<std::pair<bool, bool>> {
    bool work_on_worker = true;
    int value = co_await blocking([&] {
      work_on_worker = on_worker_thread(executor());
      return 42;
    });
    EXPECT_EQ(value, 42);
    // A callable that owns data goes by reference.
    auto owning_job = [text = std::string(100, 'x')] { return text.size(); };
    EXPECT_EQ(co_await blocking(std::ref(owning_job)), 100u);
    co_return std::pair{work_on_worker, on_worker_thread(co_await asio::this_coro::executor)};
  }());
  EXPECT_FALSE(result.first) << "blocking work ran on a worker thread";
  EXPECT_TRUE(result.second) << "the task did not resume on a worker";
}

TEST(RuntimeBlocking, RethrowsTheWorksExceptionInTheCaller) {
  EXPECT_THROW(
      run([]() -> Task<void> { co_await blocking([]() -> int { throw std::invalid_argument("bad input"); }); }()),
      std::invalid_argument);
  // A void job's exception too, and the pool keeps working afterwards.
  EXPECT_THROW(run([]() -> Task<void> { co_await blocking([] { throw std::runtime_error("disk gone"); }); }()),
               std::runtime_error);
  EXPECT_EQ(run([]() -> Task<int> { co_return co_await blocking([] { return 7; }); }()), 7);
}

TEST(RuntimeBlocking, PoolGrowsSoConcurrentCallsNeverWaitForEachOther) {
  // Every job waits until all 20 are running at once: with a pool capped below 20 they would
  // never meet and each would report a time-out. (So 20 one-second calls take about a second;
  // the wall time itself is not asserted, as it depends on the machine's load.)
  constexpr int kJobs = 20;
  auto rendezvous = std::make_shared<Rendezvous>(kJobs);
  std::atomic<int> met{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  for (int i = 0; i < kJobs; ++i) {
    spawn([](std::shared_ptr<Rendezvous> r, std::atomic<int>& met, std::atomic<int>& finished,
             std::promise<void>& all_done) -> Task<void> {
      if (co_await blocking([&] { return r->arrive_and_wait(); })) ++met;
      if (++finished == kJobs) all_done.set_value();
    }(rendezvous, met, finished, all_done));
  }
  ASSERT_EQ(all_done.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(met.load(), kJobs);
  EXPECT_GE(detail::blocking_pool_stats().threads, std::size_t{kJobs});
}

TEST(RuntimeBlocking, IdleThreadsRetire) {
  detail::set_blocking_idle_limit(50ms);
  run([]() -> Task<void> { co_await blocking([] {}); }());
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (detail::blocking_pool_stats().threads != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(detail::blocking_pool_stats().threads, 0u);
  // A retired pool starts threads again when work comes.
  EXPECT_EQ(run([]() -> Task<int> { co_return co_await blocking([] { return 3; }); }()), 3);
}

TEST(RuntimeSleepFor, ResumesAfterTheDelayOnAWorker) {
  auto started = std::chrono::steady_clock::now();
  bool on_worker = run([]() -> Task<bool> {
    co_await sleep_for(50ms);
    co_return on_worker_thread(co_await asio::this_coro::executor);
  }());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_TRUE(on_worker);
}

TEST(RuntimeSpawn, AnEscapingExceptionLeavesTheWorkersRunning) {
  const int workers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  for (int i = 0; i < 2 * workers; ++i) {
    spawn([]() -> Task<void> {
      throw std::runtime_error("task failed on purpose");
      co_return;
    }());
  }
  EXPECT_EQ(run([]() -> Task<int> { co_return 5; }()), 5);
}

TEST(AsyncMutex, WaitersHoldNoThreadWhileTheHolderAwaitsBlockingWork) {
  // The holder keeps the lock across a blocking wait (as a scanner stop does). Meanwhile far
  // more waiters than worker threads queue up, and other tasks still run.
  AsyncMutex mutex;
  Gate release_holder;
  std::promise<void> holder_has_lock;
  spawn([](AsyncMutex& mutex, Gate& release, std::promise<void>& has_lock) -> Task<void> {
    auto guard = co_await mutex.lock();
    has_lock.set_value();
    co_await blocking([&] { release.wait(); });
  }(mutex, release_holder, holder_has_lock));
  holder_has_lock.get_future().wait();

  constexpr int kWaiters = 200;
  std::atomic<int> acquired{0};
  std::promise<void> all_acquired;
  for (int i = 0; i < kWaiters; ++i) {
    spawn([](AsyncMutex& mutex, std::atomic<int>& acquired, std::promise<void>& all) -> Task<void> {
      { auto guard = co_await mutex.lock(); }
      if (++acquired == kWaiters) all.set_value();  // after the release: the test may end now
    }(mutex, acquired, all_acquired));
  }
  EXPECT_EQ(run([]() -> Task<int> {
              co_await sleep_for(1ms);
              co_return 1;
            }()),
            1);
  EXPECT_EQ(acquired.load(), 0);

  release_holder.open();
  ASSERT_EQ(all_acquired.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  // A strand starts the waiters one after another, so their arrival order is known.
  AsyncMutex mutex;
  auto first = mutex.try_lock();
  ASSERT_TRUE(first);
  auto strand = asio::make_strand(executor());
  constexpr int kWaiters = 50;
  std::mutex order_mutex;
  std::vector<int> order;
  std::promise<void> all_done;
  for (int i = 0; i < kWaiters; ++i) {
    asio::co_spawn(
        strand,
        [](int i, AsyncMutex& mutex, std::mutex& order_mutex, std::vector<int>& order,
           std::promise<void>& all_done) -> Task<void> {
          bool last = false;
          {
            auto guard = co_await mutex.lock();
            std::lock_guard lock(order_mutex);
            order.push_back(i);
            last = order.size() == kWaiters;
          }
          if (last) all_done.set_value();
        }(i, mutex, order_mutex, order, all_done),
        asio::detached);
  }
  // Let every waiter arrive, then release.
  run([]() -> Task<void> { co_await sleep_for(50ms); }());
  first->unlock();
  ASSERT_EQ(all_done.get_future().wait_for(20s), std::future_status::ready);
  std::vector<int> expected(kWaiters);
  for (int i = 0; i < kWaiters; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(AsyncMutex, TryLockSucceedsOnlyWhenFree) {
  AsyncMutex mutex;
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(mutex.try_lock());

  // A waiter queues behind the holder; on release the lock passes to it, not to a try.
  std::promise<void> waiter_has_lock;
  Gate release_waiter;
  spawn([](AsyncMutex& mutex, std::promise<void>& has_lock, Gate& release) -> Task<void> {
    auto guard = co_await mutex.lock();
    has_lock.set_value();
    co_await blocking([&] { release.wait(); });
  }(mutex, waiter_has_lock, release_waiter));
  run([]() -> Task<void> { co_await sleep_for(20ms); }());  // usually queued by now
  guard->unlock();
  EXPECT_FALSE(guard->owns_lock());
  waiter_has_lock.get_future().wait();
  EXPECT_FALSE(mutex.try_lock());
  release_waiter.open();

  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::optional<AsyncMutex::Guard> later;
  while (!(later = mutex.try_lock()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(later);
}

TEST(AsyncMutex, ReleasedWhenTheSectionThrows) {
  AsyncMutex mutex;
  EXPECT_THROW(run([](AsyncMutex& mutex) -> Task<void> {
                 auto guard = co_await mutex.lock();
                 throw std::runtime_error("section failed");
               }(mutex)),
               std::runtime_error);
  EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncLock, GuardGivesTheDataToOneHolderAtATime) {
  AsyncLock<std::vector<int>> lock;
  constexpr int kTasks = 64;
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  for (int i = 0; i < kTasks; ++i) {
    spawn([](int i, AsyncLock<std::vector<int>>& lock, std::atomic<int>& finished,
             std::promise<void>& all_done) -> Task<void> {
      {
        auto data = co_await lock.lock();
        const auto before = data->size();
        co_await sleep_for(100us);  // a suspension inside the section
        data->push_back(i);
        EXPECT_EQ(data->size(), before + 1);
      }
      if (++finished == kTasks) all_done.set_value();
    }(i, lock, finished, all_done));
  }
  ASSERT_EQ(all_done.get_future().wait_for(20s), std::future_status::ready);
  auto data = lock.try_lock();
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)->size(), std::size_t{kTasks});
  EXPECT_FALSE(lock.try_lock());
}

TEST(RuntimeWithTimeout, GivesTheValueOrTheExceptionWhenInTime) {
  EXPECT_EQ(run(with_timeout([]() -> Task<int> { co_return 9; }(), 5s)), std::optional<int>(9));
  EXPECT_TRUE(run(with_timeout([]() -> Task<void> { co_return; }(), 5s)));
  EXPECT_THROW(run(with_timeout(
                   []() -> Task<int> {
                     co_await sleep_for(1ms);
                     throw std::out_of_range("late");
                   }(),
                   5s)),
               std::out_of_range);
}

TEST(RuntimeWithTimeout, GivesUpWithoutWaitingForBlockingWork) {
  auto gate = std::make_shared<Gate>();
  auto started = std::chrono::steady_clock::now();
  auto result = run(with_timeout(
      [](std::shared_ptr<Gate> gate) -> Task<int> {
        co_await blocking([&gate] { gate->wait(); });
        co_return 1;
      }(gate),
      100ms));
  EXPECT_FALSE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(run(with_timeout([]() -> Task<void> { co_await sleep_for(10s); }(), 20ms)));
  gate->open();  // the abandoned task finishes by itself
}

}  // namespace
}  // namespace pelmox::runtime
