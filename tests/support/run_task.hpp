// Runs a task on the run time's workers and waits for it from the test thread (never done in
// the product). Header-only: the support library does not link the run time.
#pragma once

#include "framework/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <type_traits>

namespace pelmox::testing {

// Starts `task` now; the future gives its value (or rethrows its exception).
template <class T>
std::future<T> start_task(runtime::Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  runtime::spawn([](runtime::Task<T> task, std::shared_ptr<std::promise<T>> promise) -> runtime::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        promise->set_value();
      } else {
        promise->set_value(co_await std::move(task));
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }(std::move(task), promise));
  return future;
}

template <class T>
T run_task(runtime::Task<T> task, std::chrono::seconds limit = std::chrono::seconds(200)) {
  auto future = start_task(std::move(task));
  if (future.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "task did not finish";
    std::abort();  // the task still refers to the test's locals
  }
  return future.get();
}

}  // namespace pelmox::testing
