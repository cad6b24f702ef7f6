#include "main/command_table.hpp"

#include "framework/app_core.hpp"
#include "framework/test_driver.hpp"

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

namespace pelmox::main {
namespace {

using namespace std::chrono_literals;
using framework::AppHandle;
using framework::Bytes;
using framework::fill_text;
using framework::Invocation;
using framework::JsonText;
using framework::kMissingKeyText;
using framework::OrderedJson;
using framework::Responder;
using framework::Result;
using hotkeys::HotkeyState;
using runtime::Task;
// The page's arguments as the framework hands them over (members in the page's order).
using Json = framework::OrderedJson;
using backend_manager::ScannerLinkState;
using backend_manager::ScannerProcessState;
using python_environment::EnvironmentState;
using updater::UpdaterState;

// True only when the runtime's executor holds an io_context executor and the calling thread is
// inside that context's run loop; any other executor type gives a null target and therefore false.
bool on_worker_thread() {
  auto* io = runtime::executor().target<asio::io_context::executor_type>();
  return io != nullptr && io->running_in_this_thread();
}

// What the responder saw on its first delivery; status stays 0 when no answer arrived in time.
struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
  bool from_worker = false;
  std::thread::id thread;
};

// One call through the table, as the framework would make it.
struct Call {
  // The value dispatch_command_in returned: whether the name matched a row at all.
  bool recognised = false;
  // Set from the delivery count right after dispatch returns, so it is true for commands answered
  // synchronously on the calling thread.
  bool answered_before_return = false;
  std::shared_future<Answer> answer;
  // Shared with the responder and incremented on every delivery, including ignored second ones, so
  // a test can detect a duplicate answer.
  std::shared_ptr<std::atomic<int>> deliveries;

  Answer wait() const {
    // Waits at most 10 seconds; on timeout it records a non-fatal failure and returns a default
    // Answer, so the test fails its later comparisons instead of hanging.
    if (answer.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    return answer.get();
  }
};

// --- Bodies for the tests ----------------------------------------------------------------------

template <class T>
Result<T> fake_value() {
  // Chosen at compile time from the row's result type: void gives an empty success, Bytes three
  // fixed bytes, JsonText a written default (null) document, and any other type its
  // value-initialised value.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return Bytes{0, 1, 2};
  } else if constexpr (std::is_same_v<T, JsonText>) {
    return JsonText::write(OrderedJson());
  } else {
    return T{};
  }
}

// Specialised on the row's return type so one template serves both synchronous bodies and
// coroutine bodies returning a Task.
template <class R>
struct Fake;
template <class T>
struct Fake<Result<T>> {
  template <class... A>
  static Result<T> body(A...) {
    return fake_value<T>();
  }
};
template <class T>
struct Fake<Task<Result<T>>> {
  template <class... A>
  static Task<Result<T>> body(A...) {
    co_return fake_value<T>();
  }
};

// The table's own rows, each with a body that answers at once (so a test sees the table and
// nothing else), unless a test put a stand-in in place of a row's own body. A stand-in has the
// very type of the body it replaces: one whose signature drifted from its row does not compile.
struct TestBodies {
  using AnyFunction = void (*)();
  // Keyed by the real body's address cast to a common function-pointer type, since the rows'
  // bodies all have different types.
  std::map<AnyFunction, AnyFunction> replaced;  // a row's own body -> its stand-in

  template <class R, class... A>
  void replace(R (*body)(A...), std::type_identity_t<R (*)(A...)> stand_in) {
    // Function pointers survive the round trip through another function pointer type.
    replaced[reinterpret_cast<AnyFunction>(body)] = reinterpret_cast<AnyFunction>(stand_in);
  }

  template <class R, class... A>
  std::function<R(A...)> operator()(std::string_view /*name*/, R (*body)(A...)) const {
    if (auto it = replaced.find(reinterpret_cast<AnyFunction>(body)); it != replaced.end())
      return reinterpret_cast<R (*)(A...)>(it->second);
    return &Fake<R>::template body<A...>;
  }
};

// Each test starts from a fresh AppCore with no state managed, so tests about unmanaged state
// simply skip manage_all_states.
class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = std::make_shared<framework::AppCore>();
    app_ = AppHandle(core_);
  }

  // Registers the five states the rows look up; the scanner link gets a null argument because the
  // fakes never use it.
  void manage_all_states() {
    app_.manage(std::make_shared<EnvironmentState>(python_environment::ProjectPaths{}));
    app_.manage(std::make_shared<ScannerProcessState>());
    app_.manage(std::make_shared<ScannerLinkState>(nullptr));
    app_.manage(std::make_shared<UpdaterState>());
    app_.manage(std::make_shared<HotkeyState>());
  }

  Call call(std::string_view name, std::variant<OrderedJson, Bytes> payload = OrderedJson::object(),
            std::string window = "main") {
    // Held by shared_ptr because the responder may outlive this function when a command answers
    // later on a worker thread.
    auto promise = std::make_shared<std::promise<Answer>>();
    Call result;
    result.answer = promise->get_future().share();
    result.deliveries = std::make_shared<std::atomic<int>>(0);
    Invocation invocation{
        std::string(name), std::move(window), std::move(payload),
        Responder([promise, deliveries = result.deliveries](int status, std::string type, Bytes body) {
          // Only the first delivery sets the promise; a second set_value would throw, so later
          // ones are just counted.
          if (++*deliveries > 1) return;
          promise->set_value(Answer{status, std::move(type), std::string(body.begin(), body.end()), on_worker_thread(),
                                    std::this_thread::get_id()});
        })};
    // command_rows(bodies_) is built anew on every call, so a replacement made in the middle of a
    // test applies to every later call.
    result.recognised = dispatch_command_in(command_rows(bodies_), app_, invocation);
    result.answered_before_return = *result.deliveries > 0;
    return result;
  }

  std::shared_ptr<framework::AppCore> core_;
  AppHandle app_;
  TestBodies bodies_;
};

// Every argument any command reads, well formed.
Json all_arguments() {
  // Well formed for every command at once; commands ignore keys they do not read, as
  // OptionalArgumentsReadMissingAndNullAsNoValue shows with its extra key.
  return Json{{"scanKey", "F8"},
              {"clearKey", "F9"},
              {"paused", true},
              {"visible", true},
              {"path", "/preview/scan-now"},
              {"itemId", "42"},
              {"theme", "dark"},
              {"pads", Json::array()},
              {"installPython", false},
              {"mirrored", true},
              {"tag", "v0.3.2"}};
}

// --- Names ------------------------------------------------------------------------------------

TEST_F(CommandTable, EveryCommandRunsWhereItBelongsAndAnswersOnce) {
  manage_all_states();
  struct Row {
    const char* name;
    bool on_main_thread;
  };
  const Row rows[] = {
      {"stop_backend", false},
      {"api_get_logs", false},
      {"save_hotkeys", true},
      {"start_backend", false},
      {"api_get_state", false},
      {"hotkey_status", true},
      {"pause_hotkeys", true},
      {"backend_status", false},
      {"set_hq_overlay", false},
      {"restart_backend", false},
      {"api_get_cameras", false},
      {"api_post_action", false},
      {"api_delete_item", false},
      {"open_environment", true},
      {"set_window_theme", true},
      {"save_pad_hotkeys", true},
      {"setup_environment", false},
      {"check_for_updates", false},
      {"get_local_settings", false},
      {"save_camera_source", false},
      {"open_item_3d_preview", false},
      {"api_get_warudo_plugin", false},
      {"api_get_image_data_url", false},
      {"api_get_item_model_glb", false},
      {"api_get_privacy_preview", false},
      {"api_install_warudo_plugin", false},
      {"api_install_virtual_camera", false},
      {"download_and_install_update", false},
      {"api_uninstall_virtual_camera", false},
  };
  // Pins the number of listed rows, so adding or dropping a command from this list forces this
  // count to change with it.
  ASSERT_EQ(std::size(rows), 29u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Call c = call(row.name, all_arguments());
    ASSERT_TRUE(c.recognised);
    Answer a = c.wait();
    EXPECT_EQ(a.status, 200) << a.body;
    // Asynchronous commands must answer from a worker thread; synchronous ones answer on this
    // thread before dispatch returns.
    EXPECT_EQ(a.from_worker, !row.on_main_thread);
    if (row.on_main_thread) {
      EXPECT_TRUE(c.answered_before_return);
      EXPECT_EQ(a.thread, std::this_thread::get_id());
    }
    // The short pause gives any stray second delivery time to arrive before the count is checked.
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*c.deliveries, 1);
  }
}

TEST_F(CommandTable, NamesMatchOnlyExactly) {
  manage_all_states();
  // Case changes, surrounding white space, a missing or extra character, the empty name and a
  // permission name must all miss.
  for (std::string_view name :
       {"Stop_backend", "STOP_BACKEND", "stop_backend ", " stop_backend", "stop_backen", "stop_backend\n",
        "api_get_state\t", "", "plugin:app|version", "api_uninstall_virtual_camera_"}) {
    SCOPED_TRACE(name);
    Call c = call(name);
    EXPECT_FALSE(c.recognised);
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*c.deliveries, 0) << "an unknown name must be left to the framework to answer";
  }
  // A name with a NUL byte after a real name is another name.
  EXPECT_FALSE(call(std::string_view("stop_backend\0", 13)).recognised);
}

// --- The calling convention -------------------------------------------------------------------

struct Received {
  std::mutex mutex;
  int calls = 0;
  std::optional<std::string> source;
  bool mirrored = false;
  std::optional<bool> virtual_camera;
  std::optional<Json> body;
  std::string window;
  std::string theme;
};
Received* received = nullptr;

// Has the exact type of api::save_camera_source, which replace enforces, and records the three
// page arguments it received.
Task<Result<OrderedJson>> record_camera_source(const EnvironmentState&, ScannerProcessState&,
                                               std::optional<std::string> source, bool mirrored,
                                               std::optional<bool> virtual_camera) {
  std::lock_guard lock(received->mutex);
  ++received->calls;
  received->source = source;
  received->mirrored = mirrored;
  received->virtual_camera = virtual_camera;
  co_return OrderedJson::object();
}

Task<Result<JsonText>> record_post_action(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&,
                                          std::string path, std::optional<OrderedJson> body) {
  std::lock_guard lock(received->mutex);
  ++received->calls;
  received->body = std::move(body);
  co_return JsonText::write(OrderedJson(nullptr));
}

Result<void> record_theme(const AppHandle&, const std::string& window, const std::string& theme) {
  ++received->calls;
  received->window = window;
  received->theme = theme;
  return {};
}

Result<OrderedJson> record_save_hotkeys(const AppHandle&, HotkeyState&, const std::string&, const std::string&) {
  ++received->calls;
  return OrderedJson::object();
}

class CallingConvention : public CommandTable {
 protected:
  void SetUp() override {
    CommandTable::SetUp();
    received = &received_;
    bodies_.replace(&api::save_camera_source, &record_camera_source);
    bodies_.replace(&api::api_post_action, &record_post_action);
    bodies_.replace(&set_window_theme, &record_theme);
    bodies_.replace(&hotkeys::save_hotkeys, &record_save_hotkeys);
  }
  void TearDown() override { received = nullptr; }

  // Every failure in these tests must be a 400 with a plain UTF-8 text body; the body is returned
  // for exact comparison.
  std::string error_of(std::string_view name, std::variant<OrderedJson, Bytes> payload) {
    Answer a = call(name, std::move(payload)).wait();
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.content_type, "text/plain; charset=utf-8");
    return a.body;
  }

  Received received_;
};

TEST_F(CallingConvention, ArgumentErrorsNameTheFirstArgumentThatCannotBeHad) {
  manage_all_states();
  // A bytes payload has no named keys, so any command that reads an argument must refuse it.
  const Bytes raw{0, 0xff, 'x'};
  struct Row {
    const char* name;
    std::variant<OrderedJson, Bytes> payload;
    std::string error;
  };
  // The error names the first argument, in the body's parameter order, that cannot be read: with
  // source 3 and no mirrored, source is reported even though mirrored is also missing, while an
  // absent source is fine and mirrored is reported next.
  const Row rows[] = {
      {"save_hotkeys", Json{{"scanKey", "F8"}},
       "invalid args `clearKey` for command `save_hotkeys`: command save_hotkeys missing required key "
       "clearKey"},
      {"save_hotkeys", Json::object(),
       "invalid args `scanKey` for command `save_hotkeys`: command save_hotkeys missing required key "
       "scanKey"},
      {"save_hotkeys", Json{{"scanKey", nullptr}, {"clearKey", "F9"}},
       "invalid args `scanKey` for command `save_hotkeys`: [json.exception.type_error.302] type must "
       "be string, but is null"},
      {"pause_hotkeys", Json{{"paused", "true"}},
       "invalid args `paused` for command `pause_hotkeys`: [json.exception.type_error.302] type must "
       "be boolean, but is string"},
      {"save_camera_source", Json{{"mirrored", "yes"}, {"virtualCamera", "no"}},
       "invalid args `mirrored` for command `save_camera_source`: [json.exception.type_error.302] "
       "type must be boolean, but is string"},
      {"save_camera_source", Json{{"source", 3}, {"virtualCamera", "no"}},
       "invalid args `source` for command `save_camera_source`: [json.exception.type_error.302] type "
       "must be string, but is number"},
      {"save_camera_source", Json{{"mirrored", true}, {"virtualCamera", "no"}},
       "invalid args `virtualCamera` for command `save_camera_source`: "
       "[json.exception.type_error.302] type must be boolean, but is string"},
      {"api_delete_item", Json::array({"42"}),
       "invalid args `itemId` for command `api_delete_item`: command api_delete_item missing required "
       "key itemId"},
      {"api_delete_item", raw,
       "invalid args `itemId` for command `api_delete_item`: command api_delete_item expected a value "
       "for key itemId but the IPC call used a bytes payload"},
      {"save_camera_source", raw,
       "invalid args `source` for command `save_camera_source`: command save_camera_source expected a "
       "value for key source but the IPC call used a bytes payload"},
      {"set_window_theme", raw,
       "invalid args `theme` for command `set_window_theme`: command set_window_theme expected a value "
       "for key theme but the IPC call used a bytes payload"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(error_of(row.name, row.payload), row.error);
  }
  // Proves the table checks every argument before it runs any body.
  EXPECT_EQ(received_.calls, 0) << "a body ran although an argument failed";
}

TEST_F(CallingConvention, UnmanagedStateComesBeforeThePagesArguments) {
  // No state registered: the state's text wins over any argument error after it.
  struct Row {
    const char* name;
    std::variant<OrderedJson, Bytes> payload;
    const char* field;
  };
  // Field names are the bodies' state parameter names; the state check happens before the page's
  // payload is read, so even a bytes payload reports the state.
  const Row rows[] = {
      {"stop_backend", Json::object(), "scanner"},
      {"hotkey_status", Json::object(), "state"},
      {"save_hotkeys", Json::object(), "state"},
      {"check_for_updates", Json::object(), "updater"},
      {"setup_environment", Json::object(), "environment"},
      {"api_post_action", Bytes{1}, "environment"},
      {"download_and_install_update", Json::object(), "updater"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of(row.name, row.payload), std::string("state not managed for field `") + row.field +
                                                   "` on command `" + row.name +
                                                   "`. You must call `.manage()` before using this command");
  }
  // The states are read in the row's order: each one registered moves the failure to the next.
  const auto update_error = [&] { return error_of("download_and_install_update", Json::object()); };
  const auto not_managed = [](std::string_view field) {
    return "state not managed for field `" + std::string(field) +
           "` on command `download_and_install_update`. You must call `.manage()` before using this command";
  };
  // With the updater registered, the failure moves to environment, then scanner, then link, which
  // fixes download_and_install_update's lookup order as updater, environment, scanner, link.
  app_.manage(std::make_shared<UpdaterState>());
  EXPECT_EQ(update_error(), not_managed("environment"));
  app_.manage(std::make_shared<EnvironmentState>(python_environment::ProjectPaths{}));
  EXPECT_EQ(update_error(), not_managed("scanner"));
  app_.manage(std::make_shared<ScannerProcessState>());
  EXPECT_EQ(update_error(), not_managed("link"));
}

TEST_F(CallingConvention, OptionalArgumentsReadMissingAndNullAsNoValue) {
  manage_all_states();
  // A null source and an absent virtualCamera both reach the body as std::nullopt, while mirrored
  // is required.
  ASSERT_EQ(call("save_camera_source", Json{{"source", nullptr}, {"mirrored", true}}).wait().status, 200);
  {
    std::lock_guard lock(received_.mutex);
    EXPECT_EQ(received_.source, std::nullopt);
    EXPECT_TRUE(received_.mirrored);
    EXPECT_EQ(received_.virtual_camera, std::nullopt);
  }
  // The extra key is ignored and an explicit false virtualCamera arrives as a value, not as
  // std::nullopt.
  ASSERT_EQ(
      call("save_camera_source", Json{{"source", "2"}, {"mirrored", false}, {"virtualCamera", false}, {"extra", 1}})
          .wait()
          .status,
      200);
  {
    std::lock_guard lock(received_.mutex);
    EXPECT_EQ(received_.source, "2");
    EXPECT_FALSE(received_.mirrored);
    EXPECT_EQ(received_.virtual_camera, false);
  }
  // A null body arrives as std::nullopt; the object in the next call arrives unchanged.
  ASSERT_EQ(call("api_post_action", Json{{"path", "/preview/clear"}, {"body", nullptr}}).wait().status, 200);
  EXPECT_EQ(received_.body, std::nullopt);
  ASSERT_EQ(call("api_post_action", Json{{"path", "/preview/gestures"}, {"body", {{"enabled", true}}}}).wait().status,
            200);
  EXPECT_EQ(received_.body, (Json{{"enabled", true}}));
}

TEST_F(CallingConvention, CallingWindowComesFromTheFrameworkNotFromThePage) {
  // The page's own "window" key is ignored: the body receives the label the framework gives, here
  // hq-offer.
  Call c = call("set_window_theme", Json{{"theme", "dark"}, {"window", "main"}}, "hq-offer");
  EXPECT_TRUE(c.answered_before_return);
  EXPECT_EQ(c.wait().body, "null");
  EXPECT_EQ(received_.window, "hq-offer");
  EXPECT_EQ(received_.theme, "dark");
}

TEST_F(CallingConvention, CommandsWithoutArgumentsIgnoreTheirPayload) {
  manage_all_states();
  // stop_backend reads no page arguments, so neither a bytes payload nor an array is an error.
  EXPECT_EQ(call("stop_backend", Bytes{1, 2, 3}).wait().body, "null");
  EXPECT_EQ(call("api_get_state", Json::array()).wait().status, 200);
}

// --- Answers ----------------------------------------------------------------------------------

// A scanner document handed on as the scanner wrote it, white space aside.
Task<Result<JsonText>> scanner_document(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&) {
  co_return JsonText::read("{ \"b\" : [1.50, \"caf\\u00e9\"],\n \"a\": 1E2 }");
}
Task<Result<OrderedJson>> ordered_document(const EnvironmentState&, ScannerProcessState&) {
  OrderedJson document = OrderedJson::object();
  document["zeta"] = 1;
  // OrderedJson keeps insertion order, so zeta precedes alpha and b precedes a in the answer; the
  // expected body keeps ü and U+2028 unescaped and escapes only the quotes.
  document["alpha"] = {{"b", "ü \"quoted\" \u2028"}, {"a", nullptr}};
  co_return document;
}
Task<Result<std::string>> data_url(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string) {
  co_return std::string("data:image/png;base64,AAAA");
}
Task<Result<std::string>> not_utf8(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string) {
  // Split into two literals so the hex escape stops after ff instead of swallowing the following
  // b.
  co_return std::string(
      "a\xff"
      "b");
}
Task<Result<Bytes>> model_bytes(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string) {
  co_return Bytes{'g', 'l', 'T', 'F', 0, 0xff, 0x80, 0};
}
Task<Result<bool>> setup_done(AppHandle, EnvironmentState&, bool install_python) { co_return install_python; }
Task<Result<void>> refused(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string) {
  co_return framework::fail(framework::ErrorKind::invalid_input, "Некорректный номер предмета.");
}
Result<OrderedJson> hotkeys_refused(const AppHandle&, HotkeyState&, const OrderedJson&) {
  return framework::fail(framework::ErrorKind::rejected, "Не удалось зарегистрировать \"F8\"");
}
// Throws inside the coroutine, so the exception surfaces only when the task runs; the unreachable
// co_return is what makes this a coroutine.
Task<Result<void>> throws_later(ScannerProcessState&, ScannerLinkState&) {
  throw std::runtime_error("boom");
  co_return Result<void>{};
}
// Throws during the call itself, before any task exists.
Result<void> throws_now(const EnvironmentState&) { throw std::logic_error("bang"); }

TEST_F(CommandTable, AnswersAreCompactJsonRawBytesOrPlainText) {
  manage_all_states();
  bodies_.replace(&api::get_local_settings, &ordered_document);
  bodies_.replace(&api::api_get_state, &scanner_document);
  bodies_.replace(&api::api_get_image_data_url, &data_url);
  bodies_.replace(&api::api_get_item_model_glb, &model_bytes);
  bodies_.replace(&python_environment::setup_environment, &setup_done);
  bodies_.replace(&api::api_delete_item, &refused);
  bodies_.replace(&hotkeys::save_pad_hotkeys, &hotkeys_refused);

  Answer settings = call("get_local_settings").wait();
  EXPECT_EQ(settings.status, 200);
  EXPECT_EQ(settings.content_type, "application/json");
  // Compact JSON with no spaces, sent as application/json.
  EXPECT_EQ(settings.body, "{\"zeta\":1,\"alpha\":{\"b\":\"ü \\\"quoted\\\" \u2028\",\"a\":null}}");

  Answer state = call("api_get_state").wait();
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.content_type, "application/json");
  EXPECT_EQ(state.body, R"({"b":[1.50,"caf\u00e9"],"a":1E2})");

  // A std::string result is sent as a JSON string, quotes included; a bool becomes true or false,
  // and void becomes null.
  EXPECT_EQ(call("api_get_image_data_url", Json{{"path", "/x.png"}}).wait().body, "\"data:image/png;base64,AAAA\"");
  EXPECT_EQ(call("setup_environment", Json{{"installPython", true}}).wait().body, "true");
  EXPECT_EQ(call("setup_environment", Json{{"installPython", false}}).wait().body, "false");
  EXPECT_EQ(call("stop_backend").wait().body, "null");

  Answer model = call("api_get_item_model_glb", Json{{"itemId", "7"}}).wait();
  EXPECT_EQ(model.status, 200);
  EXPECT_EQ(model.content_type, "application/octet-stream");
  // Bytes go out untouched as application/octet-stream; the length 8 is needed because the body
  // contains NUL bytes.
  EXPECT_EQ(model.body, std::string("glTF\0\xff\x80\0", 8));

  Answer refusal = call("api_delete_item", Json{{"itemId", "x"}}).wait();
  // A failed Result becomes a 400 whose body is the error message alone, whatever its kind.
  EXPECT_EQ(refusal.status, 400);
  EXPECT_EQ(refusal.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(refusal.body, "Некорректный номер предмета.");
  EXPECT_EQ(call("save_pad_hotkeys", Json{{"pads", Json::array()}}).wait().body, "Не удалось зарегистрировать \"F8\"");

  // Text that is not UTF-8 still gets its one answer.
  bodies_.replace(&api::api_get_image_data_url, &not_utf8);
  Answer odd = call("api_get_image_data_url", Json{{"path", "/x.png"}}).wait();
  EXPECT_EQ(odd.status, 200);
  // The invalid byte 0xFF becomes U+FFFD, the bytes EF BF BD, inside the JSON string, and the
  // answer is still a 200.
  EXPECT_EQ(odd.body,
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST_F(CommandTable, ABodyThatThrowsStillGetsOneErrorAnswer) {
  manage_all_states();
  bodies_.replace(&backend_manager::stop_backend, &throws_later);
  bodies_.replace(&backend_manager::open_environment, &throws_now);
  Answer later = call("stop_backend").wait();
  EXPECT_EQ(later.status, 400);
  // The thrown exception's what() is appended to kBodyFaultText and sent as a 400, the single
  // answer of the call.
  EXPECT_EQ(later.body, std::string(kBodyFaultText) + "boom");
  Call now = call("open_environment");
  // open_environment is synchronous, so its error is delivered before dispatch returns.
  EXPECT_TRUE(now.answered_before_return);
  EXPECT_EQ(now.wait().body, std::string(kBodyFaultText) + "bang");
}

// --- Concurrency ------------------------------------------------------------------------------

std::atomic<int> actions_running{0};
// Set by SynchronousCommandAnswersWhileAnAsynchronousOneIsBlocked to let wait_for_release finish.
std::atomic<bool> release_actions{false};

// Answers "true" only if the other call was running at the same time.
Task<Result<JsonText>> meet_other_action(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string,
                                         std::optional<OrderedJson>) {
  // The counter is never decremented, so it reaches 2 only once both calls have entered; if the
  // calls ran one after the other, the first would give up after 5 seconds and answer false.
  ++actions_running;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (actions_running < 2 && std::chrono::steady_clock::now() < deadline) {
    // Yields with the runtime's sleep so the other call can start on the same executor meanwhile.
    co_await runtime::sleep_for(1ms);
  }
  co_return JsonText::write(OrderedJson(actions_running >= 2));
}

// Holds its call until released, on the blocking pool.
Task<Result<JsonText>> wait_for_release(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&) {
  co_await runtime::blocking([] {
    while (!release_actions) std::this_thread::sleep_for(1ms);
  });
  co_return JsonText::write(OrderedJson("released"));
}

TEST_F(CommandTable, TwoAsynchronousCallsRunConcurrently) {
  manage_all_states();
  bodies_.replace(&api::api_post_action, &meet_other_action);
  // Reset because the atomic is a global and keeps its value from earlier tests in the same
  // process.
  actions_running = 0;
  Call first = call("api_post_action", Json{{"path", "/preview/scan-now"}});
  Call second = call("api_post_action", Json{{"path", "/preview/clear"}});
  EXPECT_EQ(first.wait().body, "true");
  EXPECT_EQ(second.wait().body, "true");
}

TEST_F(CommandTable, SynchronousCommandAnswersWhileAnAsynchronousOneIsBlocked) {
  manage_all_states();
  bodies_.replace(&api::api_get_logs, &wait_for_release);
  // Reset for the same reason; left true from an earlier run, the blocked call would finish at
  // once.
  release_actions = false;
  Call blocked = call("api_get_logs");
  Call quick = call("pause_hotkeys", Json{{"paused", true}});
  // pause_hotkeys answers on this thread while api_get_logs is still held.
  EXPECT_TRUE(quick.answered_before_return);
  EXPECT_EQ(quick.wait().body, "null");
  // Still unanswered after 20 ms, which shows the quick answer did not wait for it.
  EXPECT_EQ(blocked.answer.wait_for(20ms), std::future_status::timeout);
  release_actions = true;
  Answer late = blocked.wait();
  EXPECT_EQ(late.body, "\"released\"");
  EXPECT_TRUE(late.from_worker);
}

// --- Arguments ----------------------------------------------------------------------------------

Result<OrderedJson> pads_arrived(const AppHandle&, HotkeyState&, const OrderedJson& pads) {
  // Answers whether the pads argument reached the body as an array.
  return OrderedJson(pads.is_array());
}
Task<Result<JsonText>> body_arrived(const EnvironmentState&, ScannerProcessState&, ScannerLinkState&, std::string,
                                    std::optional<OrderedJson> body) {
  co_return JsonText::write(OrderedJson(body && body->is_array()));
}

// A JSON argument reaches its body moved, on the main thread and on a worker alike: a copy
// recurses once per level, and this depth overflows the stack of the thread that copies it.
TEST_F(CommandTable, DeeplyNestedArgumentsReachTheirBodiesWithoutACopy) {
  manage_all_states();
  bodies_.replace(&hotkeys::save_pad_hotkeys, &pads_arrived);
  bodies_.replace(&api::api_post_action, &body_arrived);
  // Three hundred thousand levels of nested empty arrays; the payload is parsed once here and
  // moved into the call, so the test itself makes no copy either.
  constexpr std::size_t kDepth = 300'000;
  const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');

  OrderedJson pads = OrderedJson::object();
  pads["pads"] = OrderedJson::parse(nested);
  EXPECT_EQ(call("save_pad_hotkeys", std::move(pads)).wait().body, "true");

  OrderedJson action = OrderedJson::object();
  action["path"] = "/preview/scan-now";
  action["body"] = OrderedJson::parse(nested);
  EXPECT_EQ(call("api_post_action", std::move(action)).wait().body, "true");
}

TEST(FillText, FillsPlaceholdersInOrder) {
  // fill_text replaces each {} in order; placeholders left over when the values run out stay as
  // written, and inserted text is not scanned again, so "{}{}" with "{}" and "x" gives "{}x".
  EXPECT_EQ(fill_text(kMissingKeyText, {"save_hotkeys", "clearKey"}),
            "command save_hotkeys missing required key clearKey");
  EXPECT_EQ(fill_text("{} and {}", {"a"}), "a and {}");
  EXPECT_EQ(fill_text("{}{}", {"{}", "x"}), "{}x");
}

}  // namespace
}  // namespace pelmox::main
