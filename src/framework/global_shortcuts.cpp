/*
 * Keeps a mutex-guarded table of handlers, keyed by combination id, and sends every grab and
 * release through a back end that is touched only on the main thread. create hands the back end
 * two callbacks into the facility: deliver, which looks up and calls the handler for a press or
 * release, and forget, which drops a combination the back end lost. register_shortcut and
 * unregister run their work through on_main, which runs it at once on the creating thread and
 * otherwise posts it to the main loop and waits a bounded time. When no X11 back end can be made,
 * a refusing one is used instead.
 */
#include "framework/global_shortcuts.hpp"

#include <future>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace pelmox::framework {
namespace {

// Written once at start-up where no back end can grab keys, so a user who redirects standard
// error learns why every hotkey is unregistered.
constexpr std::string_view kNoGrabsNotice =
    "Global hotkeys are unavailable: this display server (Wayland) lets no program take keys "
    "for the whole desktop, so every hotkey stays unregistered.";
constexpr std::string_view kNoGrabsReason = "global shortcuts are not available on this display server";
constexpr std::string_view kMainThreadSilent = "the main thread did not take the shortcut request in time";
constexpr std::string_view kNotRegistered = "the combination is not registered";

// Answers every grab and release with an unsupported failure carrying the one reason it was built
// with.
class RefusingBackend final : public ShortcutBackend {
 public:
  explicit RefusingBackend(std::string reason) : reason_(std::move(reason)) {}
  Result<void> grab(const KeyCombination&) override { return fail(ErrorKind::unsupported, reason_); }
  Result<void> release(const KeyCombination&) override { return fail(ErrorKind::unsupported, reason_); }

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<ShortcutBackend> make_refusing_shortcut_backend(std::string reason) {
  return std::make_unique<RefusingBackend>(std::move(reason));
}

// The constructing thread becomes the main thread that on_main compares against, so create must
// run there.
GlobalShortcuts::GlobalShortcuts() : main_thread_(std::this_thread::get_id()) {}
GlobalShortcuts::~GlobalShortcuts() = default;

std::shared_ptr<GlobalShortcuts> GlobalShortcuts::create() {
  std::shared_ptr<GlobalShortcuts> shortcuts(new GlobalShortcuts());
  // The back end lives inside the facility and reports only while it lives.
  GlobalShortcuts* self = shortcuts.get();
  shortcuts->backend_ = make_x11_shortcut_backend(
      [self](const KeyCombination& combination, KeyState state) { self->deliver(combination, state); },
      [self](const KeyCombination& combination) { self->forget(combination); });
  if (!shortcuts->backend_) {
    std::cerr << kNoGrabsNotice << std::endl;
    shortcuts->backend_ = make_refusing_shortcut_backend(std::string(kNoGrabsReason));
  }
  return shortcuts;
}

template <class F>
Result<void> GlobalShortcuts::on_main(F work) {
  // On the main thread the work runs directly, since posting it and then waiting there would block
  // the very loop that has to run it.
  if (std::this_thread::get_id() == main_thread_) return work();
  // The promise is shared so the queued task can still set it after a timed-out caller has
  // returned and dropped its future.
  auto outcome = std::make_shared<std::promise<Result<void>>>();
  auto answer = outcome->get_future();
  queue_on_main_loop([outcome, work = std::move(work)]() mutable { outcome->set_value(work()); });
  // After the wait the caller gets timed_out, but the posted work may still run later and change
  // the registration.
  if (answer.wait_for(kShortcutMainThreadWait) != std::future_status::ready) {
    return fail(ErrorKind::timed_out, kMainThreadSilent);
  }
  return answer.get();
}

Result<void> GlobalShortcuts::register_shortcut(const KeyCombination& combination, ShortcutHandler handler) {
  // The handler sits behind a shared_ptr so deliver can copy it out of the table and call it after
  // the lock is released.
  auto shared = std::make_shared<ShortcutHandler>(std::move(handler));
  return on_main([this, combination, shared]() -> Result<void> {
    // A combination already registered only has its handler replaced; it is not grabbed a second
    // time.
    if (is_registered(combination)) {
      std::lock_guard lock(mutex_);
      handlers_[combination.id()] = shared;
      return {};
    }
    auto grabbed = backend_->grab(combination);
    // A failed grab leaves the table untouched, so is_registered stays false.
    if (!grabbed) return grabbed;
    std::lock_guard lock(mutex_);
    handlers_[combination.id()] = shared;
    return {};
  });
}

Result<void> GlobalShortcuts::unregister(const KeyCombination& combination) {
  return on_main([this, combination]() -> Result<void> {
    if (!is_registered(combination)) return fail(ErrorKind::not_found, kNotRegistered);
    auto released = backend_->release(combination);
    // If the back end refuses the release, the handler stays registered.
    if (!released) return released;
    forget(combination);
    return {};
  });
}

bool GlobalShortcuts::is_registered(const KeyCombination& combination) const {
  std::lock_guard lock(mutex_);
  return handlers_.contains(combination.id());
}

void GlobalShortcuts::deliver(const KeyCombination& combination, KeyState state) {
  std::shared_ptr<ShortcutHandler> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(combination.id());
    // Events for a combination that is no longer in the table are dropped.
    if (it == handlers_.end()) return;
    handler = it->second;
  }
  // Called without the lock: the handler may register or release shortcuts itself.
  if (*handler) (*handler)(combination, state);
}

// Used by unregister after a release and by the back end's loss callback; erasing an absent id
// does nothing.
void GlobalShortcuts::forget(const KeyCombination& combination) {
  std::lock_guard lock(mutex_);
  handlers_.erase(combination.id());
}

Extension global_shortcuts_extension() {
  return [](AppHandle& app) {
    // A false result from manage is taken to mean the facility is already there, and building the
    // application fails with an exception.
    if (!app.manage(GlobalShortcuts::create()))
      throw std::runtime_error("the global-shortcut facility was added twice");
  };
}

}  // namespace pelmox::framework
