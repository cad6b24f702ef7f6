// The asynchronous run time: worker threads for asynchronous commands and background tasks,
// an elastic pool for blocking work (HTTP, Python runs, file I/O) that coroutines await,
// timers, and FIFO asynchronous locks that hold no thread while waiting.
//
// Nothing here touches GTK; answers and events reach the main loop through the framework.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

namespace pelmox::runtime {

template <class T = void>
using Task = asio::awaitable<T>;

// The executor of the worker threads (started on first use, lives until exit).
asio::any_io_executor executor();

// Starts a detached task on the workers. An exception escaping it is written to stderr.
void spawn(Task<void> task);

// Runs `work` on the blocking pool and resumes the caller on a worker when it is done.
// The pool grows when all its threads are busy, so a blocking call never starves another.
// An exception thrown by `work` is rethrown in the caller.
template <class F>
Task<std::invoke_result_t<F>> blocking(F work);

// Suspends the calling task for `delay` without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration delay);

// A lock that admits one holder; waiters queue in arrival order and are resumed on the
// workers. Release happens when the Guard is destroyed, on every way out of the section.
class AsyncMutex;

template <class T>
class AsyncLock;  // AsyncMutex plus the data it guards; Guard gives access to it.

}  // namespace pelmox::runtime
