// Awaiting work on the main thread from a task of the run time: the window operations of the
// Studio's tasks (overlay, tray actions) must run where GTK lives.
#pragma once

#include "framework/app.hpp"
#include "framework/runtime/runtime.hpp"

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace pelmox::main {

// Runs `fn` on the main loop and resumes the caller on its own executor with the result.
// `fn` must not throw. If the loop ends before running it, the caller never resumes (the
// process is ending anyway).
//
// Name the callable and the awaitable before awaiting:
//   auto work = [app] { ... };
//   auto done = on_main_thread(app, std::move(work));
//   auto result = co_await std::move(done);
// GCC 12 destroys a capturing lambda that is a temporary of a co_await expression twice
// (`co_await on_main_thread(app, [app] {...})` drops the application's last reference).
template <class F, class R = std::invoke_result_t<F>>
requires(!std::is_void_v<R>) runtime::Task<R> on_main_thread(framework::AppHandle app, F fn) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(R)>(
      [](auto handler, const framework::AppHandle& app, F fn) {
        // std::function needs a copyable callable; the handler is move-only.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        app.run_on_main([shared, fn = std::move(fn)]() mutable {
          R result = fn();
          auto executor = asio::get_associated_executor(*shared);
          asio::post(executor,
                     [shared, result = std::move(result)]() mutable { std::move (*shared)(std::move(result)); });
        });
      },
      asio::use_awaitable, std::move(app), std::move(fn));
}

}  // namespace pelmox::main
