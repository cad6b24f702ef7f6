// links: pelmox_main PkgConfig::WEBKIT
// The command table's reading of a page's call: the real rows, with bodies that echo what they
// were given in place of the features. Input: the command name, a newline, then the call's body
// (JSON arguments when it reads as the channel reads them, else raw bytes). Each input is
// called on an application with every state managed and on one with none.
// Properties checked: a name of the table gets exactly one answer, any other name none (the
// framework answers it); a success is compact JSON text that reads back, or raw bytes, with its
// type; a failure is a non-empty text; nothing is read that was not written (sanitizers).
#include "framework/app_core.hpp"
#include "framework/json_text.hpp"
#include "framework/test_driver.hpp"  // completes the application core
#include "fuzz_check.hpp"
#include "main/command_table.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using pelmox::framework::AppHandle;
using pelmox::framework::Bytes;
using pelmox::framework::ErrorKind;
using pelmox::framework::Invocation;
using pelmox::framework::OrderedJson;
using pelmox::framework::Responder;
using pelmox::framework::Result;
using pelmox::fuzzing::require;
using pelmox::runtime::Task;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// What a body was given, in order: every page argument is read, so a value that was never
// written would be seen by the sanitizers.
struct Echo {
  OrderedJson values = OrderedJson::array();
  std::string text;

  template <class T>
  void take(T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::string>) {
      text += value;
      values.push_back(value);
    } else if constexpr (std::is_same_v<V, bool>) {
      values.push_back(value);
    } else if constexpr (std::is_same_v<V, OrderedJson>) {
      values.push_back(std::move(value));
    } else if constexpr (IsOptional<V>::value) {
      if (value) {
        take(std::move(*value));
      } else {
        values.push_back(nullptr);
      }
    }
    // The application handle and the managed states are the framework's, not the page's.
  }
};

// A string argument beginning with '!' makes the body refuse with it; one beginning with '?'
// makes it throw, as a faulty feature might.
template <class T>
Result<T> echo_result(Echo echo) {
  if (echo.text.starts_with('!')) return pelmox::framework::fail(ErrorKind::rejected, echo.text);
  if (echo.text.starts_with('?')) throw std::runtime_error(echo.text);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else if constexpr (std::is_same_v<T, OrderedJson>) {
    return std::move(echo.values);
  } else if constexpr (std::is_same_v<T, bool>) {
    return echo.values.size() % 2 == 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return std::move(echo.text);  // may be any bytes, not only UTF-8
  } else if constexpr (std::is_same_v<T, pelmox::framework::JsonText>) {
    return pelmox::framework::JsonText::write(echo.values);  // a scanner answer passed through as text
  } else {
    static_assert(std::is_same_v<T, Bytes>);
    return Bytes(echo.text.begin(), echo.text.end());
  }
}

template <class R>
struct EchoBody;
template <class T>
struct EchoBody<Result<T>> {
  template <class... A>
  static Result<T> body(A... arguments) {
    Echo echo;
    (echo.take(std::forward<A>(arguments)), ...);
    return echo_result<T>(std::move(echo));
  }
};
template <class T>
struct EchoBody<Task<Result<T>>> {
  template <class... A>
  static Task<Result<T>> body(A... arguments) {
    Echo echo;
    (echo.take(std::forward<A>(arguments)), ...);
    co_return echo_result<T>(std::move(echo));
  }
};

struct EchoBodies {
  template <class R, class... A>
  auto operator()(std::string_view, R (*)(A...)) const {
    return &EchoBody<R>::template body<A...>;
  }
};

// One call's answers, counted until every copy of its Responder is gone.
struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  int answers = 0;
  bool finished = false;
  int status = 0;
  std::string content_type;
  Bytes body;
};

// Marks the tally finished when the last copy of the Responder (which holds it) is dropped.
class FinishOnDrop {
 public:
  explicit FinishOnDrop(std::shared_ptr<Tally> tally) : tally_(std::move(tally)) {}
  FinishOnDrop(const FinishOnDrop&) = delete;
  FinishOnDrop& operator=(const FinishOnDrop&) = delete;
  ~FinishOnDrop() {
    std::lock_guard lock(tally_->mutex);
    tally_->finished = true;
    tally_->changed.notify_all();
  }

 private:
  std::shared_ptr<Tally> tally_;
};

struct Application {
  std::shared_ptr<pelmox::framework::AppCore> core = std::make_shared<pelmox::framework::AppCore>();
  AppHandle app{core};
};

Application& managed() {
  static Application* application = [] {
    auto* made = new Application;
    made->app.manage(
        std::make_shared<pelmox::python_environment::EnvironmentState>(pelmox::python_environment::ProjectPaths{}));
    made->app.manage(std::make_shared<pelmox::backend_manager::ScannerProcessState>());
    made->app.manage(std::make_shared<pelmox::backend_manager::ScannerLinkState>(nullptr));
    made->app.manage(std::make_shared<pelmox::updater::UpdaterState>());
    made->app.manage(std::make_shared<pelmox::hotkeys::HotkeyState>());
    return made;
  }();
  return *application;
}

Application& bare() {
  static Application* application = new Application;
  return *application;
}

const std::vector<pelmox::main::CommandRow>& rows() {
  static const auto* table = new std::vector<pelmox::main::CommandRow>(pelmox::main::command_rows(EchoBodies{}));
  return *table;
}

void check_call(Application& application, std::string_view name, std::string_view body) {
  auto tally = std::make_shared<Tally>();
  bool recognised = false;
  {
    Invocation call;
    call.command = std::string(name);
    call.window = "main";
    auto arguments = pelmox::framework::parse_json_text<OrderedJson>(body);
    if (arguments) {
      call.payload = std::move(arguments).value();
    } else if (body.empty()) {
      call.payload = OrderedJson::object();
    } else {
      call.payload = Bytes(body.begin(), body.end());
    }
    auto finish = std::make_shared<FinishOnDrop>(tally);
    call.responder = Responder([tally, finish](int status, std::string content_type, Bytes bytes) {
      std::lock_guard lock(tally->mutex);
      ++tally->answers;
      tally->status = status;
      tally->content_type = std::move(content_type);
      tally->body = std::move(bytes);
    });
    recognised = pelmox::main::dispatch_command_in(rows(), application.app, call);
  }
  std::unique_lock lock(tally->mutex);
  const bool finished = tally->changed.wait_for(lock, std::chrono::seconds(20), [&] { return tally->finished; });
  require(finished, "every call lets go of its answer channel");
  if (!recognised) {
    require(tally->answers == 0, "a name the table does not know is left to the framework");
    return;
  }
  require(tally->answers == 1, "a name of the table gets exactly one answer");
  const std::string_view answer(reinterpret_cast<const char*>(tally->body.data()), tally->body.size());
  if (tally->status == 200 && tally->content_type == "application/json") {
    require(answer.find('\0') == std::string_view::npos && nlohmann::json::accept(answer), "a JSON answer reads back");
  } else if (tally->status == 200) {
    require(tally->content_type == "application/octet-stream", "a success is JSON or raw bytes");
  } else {
    require(tally->status == 400, "a failure answers 400");
    require(tally->content_type == "text/plain; charset=utf-8", "a failure is plain text");
    require(!answer.empty(), "a failure says why");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view name = input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  check_call(managed(), name, body);
  check_call(bare(), name, body);
  return 0;
}
