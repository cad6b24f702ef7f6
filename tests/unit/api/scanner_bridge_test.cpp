// The bridge and the scanner commands against the fixture scanner on loopback: sessions,
// retries, the allow-list, answer rules, pictures, models and the snippet fallbacks.
#include "api/scanner_bridge.hpp"
#include "api/answer_rules.hpp"
#include "api/data_commands.hpp"
#include "api/image_commands.hpp"
#include "api/scanner_actions.hpp"
#include "backend_manager/scanner_state.hpp"
#include "support/fixture_studio.hpp"
#include "support/result_text.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace pelmox::api {
namespace {

using namespace std::chrono_literals;
using backend_manager::HttpClient;
using backend_manager::SessionCache;
using nlohmann::json;
using testing::error_of;
using testing::run_task;
using testing::start_task;
using Clock = std::chrono::steady_clock;

// The value a page reads from a command's JSON text.
ScannerJson tree(const JsonText& text) { return ScannerJson::parse(text.text()); }

// Appends piece the given number of times, and gives an empty string for zero. It builds
// exact-length inputs: repeat("a", 31) is one short of the 32 hex characters the session table
// accepts, and repeat("[", 600) sets a nesting depth.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Each test gets a new studio against the shared fixture scanner. The helpers below read and write
// the studio link's session cache under its lock. Each one runs its coroutine to completion on the
// calling thread through run_task.
class BridgeTest : public testing::FixtureScannerSuite {
 protected:
  void SetUp() override {
    scanner().reset();
    // reset drops the scripts and state that earlier cases left behind.
    scanner().control("session");  // a fresh valid session, whatever the last test left
    // Request counts in each test start from zero, so the count() checks only see this test's
    // traffic.
    scanner().control("journal/clear");
    // Made after the scanner is reset, so the new studio's cache holds nothing fetched by an
    // earlier test.
    studio_ = testing::make_studio(*project_);
  }

  // The Origin value that changing requests are expected to carry: the loopback address with the
  // project's port.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(project_->port()); }

  // Copies the cache out while holding the same lock the bridge takes, so a read never lands in
  // the middle of a refresh.
  SessionCache cache() {
    return run_task([](pelmox::testing::FixtureStudio& studio) -> runtime::Task<SessionCache> {
      auto guard = co_await studio.link.session.lock();
      co_return *guard;
    }(*studio_));
  }
  // Seeds the cache. The tests use it to plant a previous session, which shows a failed refresh
  // leaves it alone, or to plant another port, which shows that a session is tied to the port it
  // came from.
  void set_cache(std::uint16_t port, std::optional<std::string> session) {
    run_task([](pelmox::testing::FixtureStudio& studio, std::uint16_t port,
                std::optional<std::string> session) -> runtime::Task<void> {
      auto guard = co_await studio.link.session.lock();
      guard->port = port;
      guard->session = std::move(session);
    }(*studio_, port, std::move(session)));
  }

  // Sends one changing request and waits for it; leaving out the body sends an empty one.
  Result<ActionAnswer> post(std::string path, std::optional<ScannerJson> body = std::nullopt) {
    return run_task(post_scanner_action(studio_->environment, studio_->process, studio_->link, path, std::move(body)));
  }

  std::shared_ptr<pelmox::testing::FixtureStudio> studio_;
};

// ---- the state document and its session ------------------------------------------------

TEST_F(BridgeTest, StateDocumentLosesOnlyItsSessionAndKeepsMemberOrder) {
  // The expected document is the scanner's own state with only its session member taken out.
  ScannerJson raw = ScannerJson::parse(scanner().get("/preview/state").body);
  ASSERT_TRUE(raw.contains("session"));
  raw.erase("session");

  Result<JsonText> state = run_task(api_get_state(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(state.ok()) << state.error();
  // The dumps are compared as text, so member order must match as well as content.
  EXPECT_EQ(tree(state.value()).dump(), raw.dump());
  // The session removed from the document is now in the cache, together with the port it was read
  // from.
  EXPECT_EQ(cache().session, scanner().session());
  EXPECT_EQ(cache().port, project_->port());

  const auto requests = scanner().requests("GET", "/preview/state");
  ASSERT_FALSE(requests.empty());
  // The state read is a plain GET: it sends no session header and no Origin.
  EXPECT_FALSE(requests.back()["header_map"].contains("x-scanner-session"));
  EXPECT_FALSE(requests.back()["header_map"].contains("origin"));
}

TEST_F(BridgeTest, SessionTable) {
  // A well-formed previous value, so a rejected refresh can be seen to leave the cache as it was.
  const std::string previous = repeat("0", 32);
  struct Case {
    const char* name;
    json session;  // the scanner's session member; null: left out of the state
    bool accepted;
  } cases[] = {
      {"lower-case hex", "0123456789abcdef0123456789abcdef", true},
      {"upper-case hex", "0123456789ABCDEF0123456789ABCDEF", true},
      {"31 characters", repeat("a", 31), false},
      {"33 characters", repeat("a", 33), false},
      {"non-hex letter", repeat("a", 31) + "g", false},
      {"non-ASCII letter", repeat("a", 30) + "я", false},
      {"missing", nullptr, false},
  };
  for (const auto& c : cases) {
    scanner().control("session", {{"session", c.session}});
    // Seeded again before every case, because an accepted case overwrites the cache.
    set_cache(project_->port(), previous);
    Result<JsonText> state = run_task(api_get_state(studio_->environment, studio_->process, studio_->link));
    if (c.accepted) {
      ASSERT_TRUE(state.ok()) << c.name << ": " << state.error();
      EXPECT_FALSE(tree(state.value()).contains("session")) << c.name;
      // Upper-case hex is stored as sent; it is not folded to lower case.
      EXPECT_EQ(cache().session, c.session.get<std::string>()) << c.name << ": kept exactly as received";
    } else {
      // Every rejected form, a missing member included, gives kNoValidSession rather than a
      // scanner or parse error.
      EXPECT_EQ(error_of(state), kNoValidSession) << c.name;
      EXPECT_EQ(cache().session, previous) << c.name << ": the cache is left as it was";
    }
  }

  // A document that is not an object, and a session that is not a string.
  struct Scripted {
    const char* name;
    json body;
  } scripted[] = {{"an array", json::array({repeat("a", 32)})},
                  {"a number session", {{"status", "idle"}, {"session", 12345}}}};
  for (const auto& c : scripted) {
    // A one-shot script replaces the state document for exactly one GET, then the fixture's normal
    // answer comes back.
    scanner().script({{"path", "/preview/state"}, {"body_json", c.body}, {"times", 1}});
    set_cache(project_->port(), previous);
    EXPECT_EQ(error_of(run_task(api_get_state(studio_->environment, studio_->process, studio_->link))), kNoValidSession)
        << c.name;
    EXPECT_EQ(cache().session, previous) << c.name;
  }
}

TEST_F(BridgeTest, FailedRefreshGivesTheStatusTextAndKeepsTheCache) {
  // This session must survive both failures below.
  set_cache(project_->port(), repeat("1", 32));
  // A 503 maps to its status text, and an unparsable body labelled JSON maps to kBadScannerAnswer;
  // neither failure touches the cache.
  scanner().script({{"path", "/preview/state"}, {"status", 503}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_state(studio_->environment, studio_->process, studio_->link))),
            kStatusUnavailable);
  scanner().script(
      {{"path", "/preview/state"}, {"body", "not json"}, {"content_type", "application/json"}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_state(studio_->environment, studio_->process, studio_->link))),
            kBadScannerAnswer);
  EXPECT_EQ(cache().session, repeat("1", 32));
}

TEST_F(BridgeTest, NoScannerOnThePortIsUnavailable) {
  // Nothing listens on a free loopback port, so the refused connection gives kScannerUnavailable
  // for the state read, an action and a plain read alike.
  studio_->process.set_port(testing::free_loopback_port());
  EXPECT_EQ(error_of(run_task(api_get_state(studio_->environment, studio_->process, studio_->link))),
            kScannerUnavailable);
  EXPECT_EQ(error_of(post("/preview/clear")), kScannerUnavailable);
  EXPECT_EQ(error_of(run_task(api_get_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kScannerUnavailable);
}

TEST_F(BridgeTest, InstalledLayoutWithoutItsOwnScannerSendsNothing) {
  // Installed layout: only a scanner the Studio started counts, and the environment still
  // needs its setup (no requirements stamp), so the log falls back to an empty list at once.
  backend_manager::ProjectPaths paths = studio_->environment.paths;
  paths.installed = true;
  paths.requirements_hash = repeat("0", 64);
  // A second studio with its own HTTP client, aimed at the running fixture scanner. It still must
  // not reach that scanner, because the scanner is not one this studio started.
  testing::FixtureStudio installed(paths, HttpClient::create());
  installed.process.set_port(project_->port());

  EXPECT_EQ(error_of(run_task(api_get_state(installed.environment, installed.process, installed.link))),
            kScannerUnavailable);
  EXPECT_EQ(error_of(run_task(post_scanner_action(installed.environment, installed.process, installed.link,
                                                  "/preview/clear", std::nullopt))),
            kScannerUnavailable);
  EXPECT_EQ(error_of(run_task(api_get_item_model_glb(installed.environment, installed.process, installed.link, "3"))),
            kScannerUnavailable);
  EXPECT_EQ(error_of(run_task(open_item_3d_preview(installed.environment, installed.process, installed.link, "3"))),
            kScannerUnavailable);
  Result<JsonText> logs = run_task(api_get_logs(installed.environment, installed.process, installed.link));
  ASSERT_TRUE(logs.ok()) << logs.error();
  EXPECT_EQ(logs->text(), R"({"lines":[]})");
  // The journal stays empty: none of the five calls above sent a request.
  EXPECT_TRUE(scanner().requests().empty());
}

// ---- changing requests -------------------------------------------------------------------

TEST_F(BridgeTest, ChangingRequestsCarryOriginAndTheCachedSession) {
  // The first post fetches the session with a state GET, and the second post takes it from the
  // cache.
  ASSERT_TRUE(post("/preview/clear").ok());
  ASSERT_TRUE(post("/preview/scan-now").ok());
  EXPECT_EQ(count("GET", "/preview/state"), 1u) << "the session is fetched once and reused";
  for (const char* path : {"/preview/clear", "/preview/scan-now"}) {
    const auto requests = scanner().requests("POST", path);
    ASSERT_EQ(requests.size(), 1u) << path;
    // Origin must equal base(), which is the loopback URL with the scanner's port.
    EXPECT_EQ(requests[0]["header_map"].value("origin", ""), base()) << path;
    EXPECT_EQ(requests[0]["header_map"].value("x-scanner-session", ""), scanner().session()) << path;
    // With no body argument, the request goes out with an empty body.
    EXPECT_EQ(requests[0]["body"], "") << path;
  }
}

TEST_F(BridgeTest, BodyIsSentAsJson) {
  ScannerJson body = {{"style", "anime"}, {"custom_style", ""}};
  ASSERT_TRUE(post("/preview/style", body).ok());
  const auto requests = scanner().requests("POST", "/preview/style");
  ASSERT_EQ(requests.size(), 1u);
  // The body is sent compact, with members in insertion order, under a JSON content type.
  EXPECT_EQ(requests[0]["body"], R"({"style":"anime","custom_style":""})");
  EXPECT_EQ(requests[0]["header_map"].value("content-type", ""), "application/json");
}

TEST_F(BridgeTest, FirstRejectionIsRetriedWithAnotherSession) {
  ASSERT_TRUE(run_task(api_get_state(studio_->environment, studio_->process, studio_->link)).ok());
  // Clearing here means the GET counted below can only be the re-fetch caused by the rejection.
  scanner().control("journal/clear");
  // The scanner refuses the next session-carrying request once.
  scanner().control("reject", {{"count", 1}});
  Result<ActionAnswer> answer = post("/preview/clear");
  EXPECT_TRUE(answer.ok()) << answer.error();
  // Trace: the first send is refused, one state GET fetches a new session, and the retry with it
  // succeeds, giving 2 POSTs and 1 GET.
  EXPECT_EQ(count("POST", "/preview/clear"), 2u);
  EXPECT_EQ(count("GET", "/preview/state"), 1u);
}

TEST_F(BridgeTest, SecondRejectionGoesToTheCaller) {
  ASSERT_TRUE(run_task(api_get_state(studio_->environment, studio_->process, studio_->link)).ok());
  scanner().control("journal/clear");
  scanner().control("reject", {{"count", 2}});
  // With two refusals the retry fails too, and its refusal text reaches the caller; no third send
  // is made.
  EXPECT_EQ(error_of(post("/preview/clear")), "Сканер отклонил сессию. Повторите действие.");
  EXPECT_EQ(count("POST", "/preview/clear"), 2u);
  // The single GET is the one re-fetch; the second refusal does not trigger another.
  EXPECT_EQ(count("GET", "/preview/state"), 1u);
}

// Two sends refused at the same time must share one re-fetch rather than each starting a refresh
// of its own.
TEST_F(BridgeTest, TwoRequestsRejectedTogetherFetchOneNewSession) {
  ASSERT_TRUE(run_task(api_get_state(studio_->environment, studio_->process, studio_->link)).ok());
  const std::string old_session = *cache().session;
  scanner().control("session");  // the cached session goes stale
  // Both first sends are held long enough to be in flight together, then refused.
  scanner().script({{"path", "/preview/clear"},
                    {"method", "POST"},
                    {"before_session", true},
                    {"status", 403},
                    {"delay_ms", 300},
                    {"times", 2}});
  scanner().control("journal/clear");

  // start_task returns a future at once, so both requests are in flight together.
  auto first = start_task(
      post_scanner_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", std::nullopt));
  auto second = start_task(
      post_scanner_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", std::nullopt));
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());

  EXPECT_EQ(count("GET", "/preview/state"), 1u);
  const auto posts = scanner().requests("POST", "/preview/clear");
  // Trace: two sends with old_session, both refused after the delay, then one state GET, then two
  // retries with the new session.
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0]["header_map"]["x-scanner-session"], old_session);
  EXPECT_EQ(posts[1]["header_map"]["x-scanner-session"], old_session);
  EXPECT_EQ(posts[2]["header_map"]["x-scanner-session"], scanner().session());
  EXPECT_EQ(posts[3]["header_map"]["x-scanner-session"], scanner().session());
}

// The state refresh holds the session lock across its GET: a changing request that comes
// while the state answer is on its way waits for it and takes that session, fetching none.
TEST_F(BridgeTest, ChangingRequestDuringARefreshTakesTheRefreshedSession) {
  // The scripted state answer carries the current session but arrives 400 ms late, which keeps the
  // refresh holding the lock.
  scanner().script({{"path", "/preview/state"},
                    {"body_json", {{"status", "idle"}, {"session", scanner().session()}}},
                    {"delay_ms", 400},
                    {"times", 1}});
  auto refresh = start_task(api_get_state(studio_->environment, studio_->process, studio_->link));
  const auto deadline = Clock::now() + 20s;
  while (count("GET", "/preview/state") == 0 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(count("GET", "/preview/state"), 1u);
  auto action = start_task(
      post_scanner_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", std::nullopt));

  ASSERT_EQ(refresh.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(action.wait_for(20s), std::future_status::ready);
  Result<JsonText> state = refresh.get();
  ASSERT_TRUE(state.ok()) << state.error();
  // The delayed document also loses its session member before the page sees it.
  EXPECT_EQ(state->text(), R"({"status":"idle"})");
  EXPECT_TRUE(action.get().ok());
  EXPECT_EQ(count("GET", "/preview/state"), 1u) << "the changing request fetched a session of its own";
  const auto posts = scanner().requests("POST", "/preview/clear");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["header_map"]["x-scanner-session"], scanner().session());
}

TEST_F(BridgeTest, SessionOfAnotherPortIsNotUsed) {
  // The cached session is the right value but is filed under port+1, so it does not count for this
  // port.
  set_cache(static_cast<std::uint16_t>(project_->port() + 1), scanner().session());
  ASSERT_TRUE(post("/preview/clear").ok());
  // The port mismatch forces a fresh state GET, and the refresh then rewrites the cache with the
  // real port.
  EXPECT_EQ(count("GET", "/preview/state"), 1u);
  EXPECT_EQ(cache().port, project_->port());
}

TEST_F(BridgeTest, InvalidSessionSendsNoChangingRequest) {
  // 'z' is not a hex digit, so the refresh rejects this session and no changing request can be
  // sent.
  scanner().control("session", {{"session", repeat("z", 32)}});
  EXPECT_EQ(error_of(post("/preview/clear")), kNoValidSession);
  EXPECT_EQ(count("POST", "/preview/clear"), 0u);
}

// ---- actions -------------------------------------------------------------------------------

TEST_F(BridgeTest, RefusedActionPathSendsNothing) {
  // Query strings, empty segments, upper case, a trailing slash and paths outside the preview
  // actions are all refused before any request goes out, which is why the journal stays empty.
  for (const char* path : {"/preview/health", "/preview/scan-now?x=1", "/preview/items//show", "/preview/items/42/Show",
                           "/preview/items/42/show/", "/__control/reset"}) {
    EXPECT_EQ(error_of(post(path)), kActionNotAllowed) << path;
  }
  EXPECT_TRUE(scanner().requests().empty());
}

// Only a JSON media type is parsed, matched without regard to case and with parameters ignored.
// Other types, no type, or a 204 give a null answer. A JSON type whose body is empty, broken, has
// a NUL, or holds a second value is an error. Trailing white space is allowed, and the depth limit
// lies between 500 and 600.
TEST_F(BridgeTest, SuccessAnswersByContentType) {
  struct Case {
    const char* name;
    json script;
    std::optional<std::string> answer;  // compact JSON, "null" for nothing; nullopt: kBadScannerAnswer
  } cases[] = {
      {"json with charset",
       {{"body", R"({"z":1,"a":[2,1]})"}, {"content_type", "application/json; charset=utf-8"}},
       R"({"z":1,"a":[2,1]})"},
      {"problem+json", {{"body", R"({"ok":true})"}, {"content_type", "Application/Problem+JSON"}}, R"({"ok":true})"},
      {"json string", {{"body", R"("done")"}, {"content_type", "application/json"}}, R"("done")"},
      {"text/plain", {{"body", R"({"ok":true})"}, {"content_type", "text/plain"}}, "null"},
      {"no content type", {{"body", R"({"ok":true})"}, {"content_type", nullptr}}, "null"},
      {"204 announcing json", {{"status", 204}, {"content_type", "application/json"}}, "null"},
      {"empty json body", {{"body", ""}, {"content_type", "application/json"}}, std::nullopt},
      {"broken json body", {{"body", "{\"a\":"}, {"content_type", "application/json"}}, std::nullopt},
      {"a NUL, then more",
       {{"body", std::string(R"({"a":1})") + '\0' + " not json {{{"}, {"content_type", "application/json"}},
       std::nullopt},
      {"a NUL at the end",
       {{"body", std::string(R"({"a":1})") + '\0'}, {"content_type", "application/json"}},
       std::nullopt},
      {"a second value", {{"body", R"({"a":1} {"b":2})"}, {"content_type", "application/json"}}, std::nullopt},
      {"white space after", {{"body", "{\"a\":1} \r\n\t"}, {"content_type", "application/json"}}, R"({"a":1})"},
      {"nested 600 deep",
       {{"body", repeat("[", 600) + repeat("]", 600)}, {"content_type", "application/json"}},
       std::nullopt},
      {"nested 500 deep",
       {{"body", repeat("[", 500) + repeat("]", 500)}, {"content_type", "application/json"}},
       repeat("[", 500) + repeat("]", 500)},
  };
  for (const auto& c : cases) {
    // Each case's script gets the path, method and a single use, so every case meets its own
    // answer.
    json script = c.script;
    script["path"] = "/preview/clear";
    script["method"] = "POST";
    script["times"] = 1;
    scanner().script(script);
    Result<ActionAnswer> answer = post("/preview/clear");
    if (!c.answer) {
      EXPECT_EQ(error_of(answer), kBadScannerAnswer) << c.name;
      continue;
    }
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    // A null ActionAnswer prints as "null"; any other answer prints the scanner's JSON compactly,
    // so z still comes before a.
    EXPECT_EQ(answer.value() ? answer.value()->text() : "null", *c.answer) << c.name;
  }
}

// An error body is trimmed and shown if it is short, plain and not HTML: 240 Cyrillic characters
// pass, and 241 fall back to the status text. Empty or blank bodies also fall back, and a byte
// that is not UTF-8 becomes the replacement character. In this table 500, 404, 418 and 302 give
// their status texts whatever the body.
TEST_F(BridgeTest, ErrorAnswersShowShortPlainBodies) {
  const std::string cyrillic240 = repeat("ж", 240);
  struct Case {
    int status;
    json body;  // a text, or {"b64": ...} for raw bytes
    std::string text;
  } cases[] = {
      {409, "  Камера занята другим приложением.\n", "Камера занята другим приложением."},
      {409, cyrillic240, cyrillic240},
      {409, cyrillic240 + "ж", std::string(kStatusConflict)},
      {400, " \r\n\t ", std::string(kStatusBadRequest)},
      {400, "", std::string(kStatusBadRequest)},
      {502, "<!DOCTYPE html><html><body>Bad gateway</body></html>", std::string(kStatusFailed)},
      {502, "upstream said <html>", std::string(kStatusFailed)},
      {503, R"({"error":"busy"})", R"({"error":"busy"})"},
      {503, {{"b64", "T0sg/yE="}}, "OK \xEF\xBF\xBD!"},  // "OK \xFF!"
      {500, "explained but never read", std::string(kStatusFailed)},
      {404, "no such thing", std::string(kStatusNotFound)},
      {418, "teapot", std::string(kStatusFailed)},
      {302, "moved", std::string(kStatusFailed)},
  };
  for (const auto& c : cases) {
    json script = {{"path", "/preview/clear"}, {"method", "POST"}, {"status", c.status}, {"times", 1}};
    // An object case sends raw bytes given in base64, labelled text/plain.
    if (c.body.is_object()) {
      script["body_b64"] = c.body["b64"];
      script["content_type"] = "text/plain";
    } else {
      script["body"] = c.body;
    }
    scanner().script(script);
    EXPECT_EQ(error_of(post("/preview/clear")), c.text) << c.status << " " << c.body.dump();
  }
}

TEST_F(BridgeTest, FailureWithASlowBodyAnswersAtOnce) {
  // Two one-shot scripts for the clear path, each a 500 that announces 1000 bytes and then never
  // sends its body.
  for (int i = 0; i < 2; ++i) {
    scanner().script({{"path", "/preview/clear"},
                      {"method", "POST"},
                      {"status", 500},
                      {"size", 1000},
                      {"hang_body", true},
                      {"times", 1}});
  }
  scanner().script(
      {{"path", "/preview/warudo-plugin"}, {"status", 500}, {"size", 1000}, {"hang_body", true}, {"times", 1}});
  const auto start = Clock::now();
  EXPECT_EQ(error_of(post("/preview/clear")), kStatusFailed);
  EXPECT_EQ(error_of(run_task(api_get_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kStatusFailed);
  // The bridge answers from the status alone without waiting for the hung bodies, so both calls
  // finish well inside 2 s.
  EXPECT_LT(Clock::now() - start, 2s);
  // Lets the hung bodies finish, so their connections do not linger into the next test.
  scanner().control("release");
}

TEST_F(BridgeTest, RedirectIsNotFollowed) {
  scanner().script({{"path", "/preview/warudo-plugin"}, {"redirect", "/preview/state"}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kStatusFailed);
  // The redirect is reported as a failure, and its target is never requested: the journal holds
  // only the first GET.
  EXPECT_EQ(scanner().requests().size(), 1u);
}

// ---- data commands -----------------------------------------------------------------------

TEST_F(BridgeTest, ReadingCommandsPassTheScannersJsonThrough) {
  Result<JsonText> plugin = run_task(api_get_warudo_plugin(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(plugin.ok()) << plugin.error();
  // Compared as parsed values, so the result is checked by content rather than by byte layout.
  EXPECT_EQ(tree(plugin.value()), ScannerJson::parse(scanner().get("/preview/warudo-plugin").body));

  Result<JsonText> privacy = run_task(api_get_privacy_preview(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(privacy.ok()) << privacy.error();
  EXPECT_EQ(tree(privacy.value()), ScannerJson::parse(scanner().get("/preview/privacy-check").body));

  scanner().script({{"path", "/preview/warudo-plugin"}, {"status", 404}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kStatusNotFound);
}

// A 404 on the install path maps to the playground text, a 409 keeps the usual conflict text, and
// a success passes the body through.
TEST_F(BridgeTest, WarudoInstallMapsNotFoundToThePlaygroundText) {
  scanner().script({{"path", "/preview/install-warudo-plugin"}, {"method", "POST"}, {"status", 404}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_install_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kWarudoPlaygroundMissing);
  scanner().script({{"path", "/preview/install-warudo-plugin"}, {"method", "POST"}, {"status", 409}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_install_warudo_plugin(studio_->environment, studio_->process, studio_->link))),
            kStatusConflict);
  scanner().script({{"path", "/preview/install-warudo-plugin"},
                    {"method", "POST"},
                    {"body_json", {{"status", "installed"}}},
                    {"times", 1}});
  Result<JsonText> installed =
      run_task(api_install_warudo_plugin(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->text(), R"({"status":"installed"})");
}

// Empty ids, a 19-digit id, a letter or a leading space are refused with kBadItemId before any
// request. Digit-only ids, leading zeros included, are sent unchanged, so the scanner's own 404
// for 0 and 007 comes back as kStatusNotFound.
TEST_F(BridgeTest, DeleteItemIdTable) {
  struct Case {
    std::string id;
    std::optional<std::string> sent_path;
    std::string text;  // "" for success
  } cases[] = {
      {"2", "/preview/items/2", ""},
      {"0", "/preview/items/0", std::string(kStatusNotFound)},
      {"007", "/preview/items/007", std::string(kStatusNotFound)},
      {"", std::nullopt, std::string(kBadItemId)},
      {repeat("1", 19), std::nullopt, std::string(kBadItemId)},
      {"12a", std::nullopt, std::string(kBadItemId)},
      {" 1", std::nullopt, std::string(kBadItemId)},
  };
  for (const auto& c : cases) {
    scanner().control("journal/clear");
    Result<void> deleted = run_task(api_delete_item(studio_->environment, studio_->process, studio_->link, c.id));
    EXPECT_EQ(deleted.ok() ? "" : deleted.error(), c.text) << '"' << c.id << '"';
    const auto deletes = scanner().requests("DELETE");
    if (c.sent_path) {
      ASSERT_EQ(deletes.size(), 1u) << c.id;
      EXPECT_EQ(deletes[0]["path"], *c.sent_path);
    } else {
      EXPECT_TRUE(scanner().requests().empty()) << '"' << c.id << '"';
    }
  }
}

TEST_F(BridgeTest, LogsAndCamerasFallBackToTheirSnippets) {
  // The marker is written through the fixture's log control, so finding it in the answer shows the
  // log snippet's output was used.
  scanner().control("log", {{"lines", {"fallback marker line"}}});
  scanner().script({{"path", "/preview/logs"}, {"status", 503}, {"times", 1}});
  Result<JsonText> logs = run_task(api_get_logs(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_TRUE(tree(logs.value()).contains("lines"));
  EXPECT_NE(logs->text().find("fallback marker line"), std::string::npos);

  scanner().script({{"path", "/preview/cameras"}, {"status", 500}, {"times", 1}});
  Result<JsonText> cameras = run_task(api_get_cameras(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(cameras.ok()) << cameras.error();
  const ScannerJson list = tree(cameras.value());
  EXPECT_EQ(list.value("virtual_camera_active", true), false);
  EXPECT_TRUE(list.contains("devices"));
  EXPECT_FALSE(list.contains("source")) << "the scanner's own answer was used";
  // The failed camera GET is not retried.
  EXPECT_EQ(count("GET", "/preview/cameras"), 1u);

  // With the scanner away entirely the snippets still answer.
  studio_->process.set_port(testing::free_loopback_port());
  EXPECT_TRUE(run_task(api_get_logs(studio_->environment, studio_->process, studio_->link)).ok());
  EXPECT_TRUE(run_task(api_get_cameras(studio_->environment, studio_->process, studio_->link)).ok());
}

// The fallback covers failed statuses only: a 200 with an HTML body, or an empty log body, gives
// kBadScannerAnswer.
TEST_F(BridgeTest, UnreadableSuccessIsNotCoveredByTheFallback) {
  scanner().script({{"path", "/preview/cameras"}, {"body", "<html>"}, {"content_type", "text/html"}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_cameras(studio_->environment, studio_->process, studio_->link))),
            kBadScannerAnswer);
  scanner().script({{"path", "/preview/logs"}, {"body", ""}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_logs(studio_->environment, studio_->process, studio_->link))), kBadScannerAnswer);
}

// ---- pictures and models -----------------------------------------------------------------

TEST_F(BridgeTest, ItemPictureBecomesADataUrlWithoutTheVersion) {
  const auto picture = scanner().get("/preview/items/2/clean.png");
  ASSERT_EQ(picture.status, 200);
  scanner().control("journal/clear");
  // The ?v= query is dropped before the request, and the PNG bytes are returned as a data URL.
  Result<std::string> url = run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link,
                                                            "/preview/items/2/clean.png?v=1700000000"));
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url.value(), "data:image/png;base64," + base64_encode(picture.body));
  const auto requests = scanner().requests();
  ASSERT_EQ(requests.size(), 1u);
  // Exactly one request was sent, and it had no query.
  EXPECT_EQ(requests[0]["path"], "/preview/items/2/clean.png");
}

TEST_F(BridgeTest, CameraFrameAnswers) {
  // With camera frames off, the answer is an empty string rather than an error.
  scanner().control("state", {{"camera_frames", false}});
  Result<std::string> none =
      run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link, "/preview/camera.jpg"));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), "");

  scanner().control("state", {{"camera_frames", true}});
  Result<std::string> frame =
      run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link, "/preview/camera.jpg"));
  ASSERT_TRUE(frame.ok()) << frame.error();
  EXPECT_TRUE(frame.value().starts_with("data:image/jpeg;base64,/9j/")) << frame.value().substr(0, 40);

  // Only the exact type image/jpeg is accepted. Parameters, other letter case, another image type
  // or no type give kBadImageFormat. The exact type with zero bytes gives the bare data-URL
  // prefix.
  struct Case {
    json content_type;
    std::string answer;
  } cases[] = {
      {"image/jpeg; charset=binary", std::string(kBadImageFormat)},
      {"image/JPEG", std::string(kBadImageFormat)},
      {"image/png", std::string(kBadImageFormat)},
      {nullptr, std::string(kBadImageFormat)},
      {"image/jpeg", "data:image/jpeg;base64,"},  // a picture of zero bytes
  };
  for (const auto& c : cases) {
    scanner().script({{"path", "/preview/camera.jpg"}, {"body", ""}, {"content_type", c.content_type}, {"times", 1}});
    Result<std::string> url =
        run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link, "/preview/camera.jpg"));
    EXPECT_EQ(url.ok() ? url.value() : url.error(), c.answer) << c.content_type.dump();
  }

  // A failed frame request keeps its status text.
  scanner().script({{"path", "/preview/camera.jpg"}, {"status", 503}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(
                api_get_image_data_url(studio_->environment, studio_->process, studio_->link, "/preview/camera.jpg"))),
            kStatusUnavailable);
}

TEST_F(BridgeTest, RefusedPicturePathSendsNothing) {
  // Queries, a non-PNG item picture and the model path are refused by the picture command before
  // anything is sent.
  for (const char* path : {"/preview/camera.jpg?v=1", "/preview/items/12/clean.png?x=1", "/preview/items/12/clean.jpg",
                           "/preview/items/12/model.glb"}) {
    EXPECT_EQ(error_of(run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link, path))),
              kBadImagePath)
        << path;
  }
  EXPECT_TRUE(scanner().requests().empty());
}

TEST_F(BridgeTest, ModelArrivesByteExact) {
  // A model of at least 5 MiB is compared byte for byte with what the scanner serves directly.
  scanner().control("model", {{"id", 3}, {"size", 5 * 1024 * 1024}});
  const auto expected = scanner().get("/preview/items/3/model.glb");
  ASSERT_EQ(expected.status, 200);
  ASSERT_GE(expected.body.size(), 5u * 1024 * 1024);
  Result<backend_manager::Bytes> model =
      run_task(api_get_item_model_glb(studio_->environment, studio_->process, studio_->link, "3"));
  ASSERT_TRUE(model.ok()) << model.error();
  EXPECT_TRUE(std::string(model->begin(), model->end()) == expected.body) << "the bytes differ";

  scanner().control("journal/clear");
  // "007" passes id validation and is sent unchanged, as the journal shows; the scanner's 404
  // comes back as kStatusNotFound.
  EXPECT_EQ(error_of(run_task(api_get_item_model_glb(studio_->environment, studio_->process, studio_->link, "007"))),
            kStatusNotFound);
  EXPECT_EQ(scanner().requests()[0]["path"], "/preview/items/007/model.glb");
  EXPECT_EQ(error_of(run_task(api_get_item_model_glb(studio_->environment, studio_->process, studio_->link, "7a"))),
            kBadItemId);
  // The 3D preview applies the same id check as the model download.
  EXPECT_EQ(error_of(run_task(open_item_3d_preview(studio_->environment, studio_->process, studio_->link, " 7"))),
            kBadItemId);
}

TEST_F(BridgeTest, ModelCutShortIsUnreadable) {
  // A Content-Length larger than the body makes the read fail: kModelUnreadable for models and
  // kImageUnreadable for pictures.
  scanner().script({{"path", "/preview/items/3/model.glb"}, {"body", "glTF"}, {"content_length", 1000}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_item_model_glb(studio_->environment, studio_->process, studio_->link, "3"))),
            kModelUnreadable);
  scanner().script({{"path", "/preview/items/2/clean.png"},
                    {"body", "png"},
                    {"content_type", "image/png"},
                    {"content_length", 1000},
                    {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_get_image_data_url(studio_->environment, studio_->process, studio_->link,
                                                     "/preview/items/2/clean.png"))),
            kImageUnreadable);
}

}  // namespace
}  // namespace pelmox::api
