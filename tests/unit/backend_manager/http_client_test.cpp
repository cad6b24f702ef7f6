// The scanner's HTTP client against the fixture scanner on loopback: what it sends, what it
// refuses to do (proxies, redirects), and how long it waits in each bad case.
#include "backend_manager/http_client.hpp"
#include "platform/unique_fd.hpp"
#include "support/fixture_scanner.hpp"
#include "support/fixture_studio.hpp"
#include "support/run_task.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

namespace pelmox::backend_manager {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HttpClientTest : public testing::FixtureScannerSuite {
 protected:
  void SetUp() override {
    scanner().reset();
    client_ = HttpClient::create();
    ASSERT_TRUE(client_);
  }

  static std::string url(std::string_view path) { return loopback_base_address(project_->port()) + std::string(path); }

  // One exchange, awaited from the test thread.
  HttpOutcome perform(HttpRequest request) { return testing::run_task(client_->send(std::move(request))); }

  HttpRequest get(std::string_view path) {
    HttpRequest request;
    request.url = url(path);
    return request;
  }

  // The most connections the client held open to the scanner at once since `reset_peak`,
  // idle kept-alive ones included, as the scanner counts them.
  static int peak_connections() { return scanner().control("connections").at("peak").get<int>(); }
  static int open_connections() { return scanner().control("connections").at("open").get<int>(); }
  static void reset_peak() { scanner().control("connections", {{"reset", true}}); }

  std::shared_ptr<HttpClient> client_;
};

HttpResponse response_of(HttpOutcome outcome) {
  if (!outcome) {
    ADD_FAILURE() << "no answer: " << outcome.error();
    return {};
  }
  return std::move(outcome).value();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(HttpClientTest, SendsNoUserAgentNoEncodingAndNoFormContentType) {
  const auto outcome = perform(get("/preview/health"));
  EXPECT_EQ(response_of(outcome).status(), 200);
  EXPECT_NE(response_of(outcome).body_text().find("tessivork-library"), std::string_view::npos);

  HttpRequest post;
  post.method = "POST";
  post.url = url("/preview/clear");
  (void)perform(post);

  const auto requests = scanner().requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    const auto& headers = request["header_map"];
    EXPECT_FALSE(headers.contains("user-agent")) << request.dump();
    EXPECT_FALSE(headers.contains("accept-encoding")) << request.dump();
    EXPECT_FALSE(headers.contains("expect")) << request.dump();
    EXPECT_FALSE(headers.contains("content-type")) << request.dump();
  }
  EXPECT_EQ(requests[1]["header_map"].value("content-length", ""), "0");
}

TEST_F(HttpClientTest, DoesNotFollowARedirect) {
  scanner().script({{"path", "/preview/logs"}, {"redirect", "/preview/state"}});
  const auto outcome = perform(get("/preview/logs"));
  EXPECT_EQ(response_of(outcome).status(), 302);
  EXPECT_EQ(scanner().requests().size(), 1u) << "the redirect target was requested";
}

TEST_F(HttpClientTest, IgnoresProxyVariables) {
  // A proxy on a port where nothing listens would make every request fail.
  const std::uint16_t dead = testing::free_loopback_port();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(dead);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) setenv(name, proxy.c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  const auto outcome = perform(get("/preview/health"));
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  EXPECT_EQ(response_of(outcome).status(), 200);
}

TEST_F(HttpClientTest, ConnectToAFullBacklogGivesUpAfterAbout800Ms) {
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Never accepted: these fill the queue, after which new handshakes go unanswered.
  std::vector<platform::UniqueFd> fillers;
  for (int i = 0; i < 4; ++i) {
    platform::UniqueFd filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    (void)::connect(filler.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(std::move(filler));
  }
  std::this_thread::sleep_for(100ms);

  HttpRequest request;
  request.url = loopback_base_address(ntohs(address.sin_port)) + "/preview/health";
  const auto start = Clock::now();
  const auto outcome = perform(request);
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.kind(), framework::ErrorKind::timed_out);
  EXPECT_GT(elapsed, 0.7);
  EXPECT_LT(elapsed, 1.5);
}

TEST_F(HttpClientTest, RefusedConnectionIsNoAnswer) {
  HttpRequest request;
  request.url = loopback_base_address(testing::free_loopback_port()) + "/preview/health";
  const auto outcome = perform(request);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.kind(), framework::ErrorKind::unavailable);
}

TEST_F(HttpClientTest, ABodyDrippingFor30SecondsIsCutAtTheTotalTimeOut) {
  // 30 chunks of 1 KiB, one a second: the head arrives at once, the body never completes.
  scanner().script({{"path", "/preview/logs"},
                    {"size", 30 * 1024},
                    {"content_type", "application/json"},
                    {"drip", {{"chunk", 1024}, {"interval_ms", 1000}}}});
  const auto start = Clock::now();
  const auto outcome = perform(get("/preview/logs"));
  const double elapsed = seconds_since(start);
  const auto response = response_of(outcome);
  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.body_state, BodyState::unreadable);
  EXPECT_TRUE(response.body.empty());
  EXPECT_GT(elapsed, 9.5);
  EXPECT_LT(elapsed, 11.5);
}

TEST_F(HttpClientTest, HeadThatNeverComesIsNoAnswerAtTheRequestsOwnTimeOut) {
  scanner().script({{"path", "/preview/health"}, {"hang", true}});
  HttpRequest request = get("/preview/health");
  request.timeout = 1s;
  const auto start = Clock::now();
  const auto outcome = perform(request);
  const double elapsed = seconds_since(start);
  scanner().control("release");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.kind(), framework::ErrorKind::timed_out);
  EXPECT_GT(elapsed, 0.9);
  EXPECT_LT(elapsed, 2.0);
}

TEST_F(HttpClientTest, EveryRequestKeepsItsOwnTimeOutWhileEverySharedConnectionIsBusy) {
  // Every shared connection carries a model that drips in for about 7 s.
  auto downloads = testing::start_dripping_downloads(*client_, *project_, 7);

  // A read that must wait for a connection fails at its own 1-s limit, not when one frees up.
  HttpRequest queued = get("/preview/state");
  queued.timeout = 1s;
  auto start = Clock::now();
  const auto waited = perform(queued);
  double elapsed = seconds_since(start);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.kind(), framework::ErrorKind::timed_out) << waited.error();
  EXPECT_LT(elapsed, 3.0) << "the queued request outlived its limit";

  // The health probe has connections of its own and is answered at once.
  HttpRequest probe = get("/preview/health");
  probe.timeout = 1s;
  probe.lane = HttpLane::probe;
  start = Clock::now();
  const auto answered = perform(probe);
  elapsed = seconds_since(start);
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(answered->status(), 200);
  EXPECT_EQ(answered->body_state, BodyState::complete);
  EXPECT_LT(elapsed, 1.0);

  // The downloads end whole, well within their own 10 s, and the read given up on was never sent.
  for (auto& download : downloads) {
    const auto response = response_of(download.get());
    EXPECT_EQ(response.body_state, BodyState::complete) << response.body_error;
  }
  EXPECT_TRUE(scanner().requests("GET", "/preview/state").empty());
}

TEST_F(HttpClientTest, ARequestWithLessTimeLeftThanConnectingMayTakeIsNeverSent) {
  // Changing requests whose answer takes a second: one sent with less time than that left
  // would be carried out by the scanner while its caller is told it failed.
  constexpr std::string_view kLate = "/preview/scan-now";
  constexpr std::string_view kInTime = "/preview/clear";
  for (const std::string_view path : {kLate, kInTime}) {
    scanner().script({{"method", "POST"},
                      {"path", path},
                      {"delay_ms", 1000},
                      {"body_json", {{"ok", true}}},
                      {"before_session", true}});
  }
  // Every shared connection carries a model that drips in for about 3 s from here.
  constexpr auto kDrip = 3s;
  const auto dripping_from = Clock::now();
  auto downloads = testing::start_dripping_downloads(*client_, *project_, static_cast<int>(kDrip.count()));

  // These wait for a connection, and their limits end about half the connect time-out after
  // the first one comes free (the drip ends when it began plus its length, or a little later).
  const auto late_deadline = dripping_from + kDrip + client_->settings().connect_timeout / 2;
  std::vector<std::future<HttpOutcome>> late;
  for (long i = 0; i < kMaxConnections; ++i) {
    HttpRequest post;
    post.method = "POST";
    post.url = url(kLate);
    post.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(late_deadline - Clock::now());
    late.push_back(testing::start_task(client_->send(std::move(post))));
  }
  // This one waits too, with its whole 10 s.
  HttpRequest in_time;
  in_time.method = "POST";
  in_time.url = url(kInTime);
  auto sent = testing::start_task(client_->send(std::move(in_time)));

  for (auto& outcome : late) {
    const HttpOutcome failed = outcome.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.kind(), framework::ErrorKind::timed_out) << failed.error();
  }
  const auto answered = response_of(sent.get());
  EXPECT_EQ(answered.status(), 200);
  EXPECT_EQ(answered.body_state, BodyState::complete);
  for (auto& download : downloads) {
    const auto response = response_of(download.get());
    EXPECT_EQ(response.body_state, BodyState::complete) << response.body_error;
  }
  EXPECT_EQ(count("POST", kLate), 0u) << "a request given up on reached the scanner";
  EXPECT_EQ(count("POST", kInTime), 1u);
}

TEST_F(HttpClientTest, ABodyNobodyReadsIsNotWaitedFor) {
  // A 500 whose body would take forever: the caller only wants bodies of 2xx answers.
  scanner().script({{"path", "/preview/logs"}, {"status", 500}, {"size", 100}, {"hang_body", true}});
  HttpRequest request = get("/preview/logs");
  request.read_body = [](const HttpHead& head) { return head.status >= 200 && head.status <= 299; };
  const auto start = Clock::now();
  const auto outcome = perform(request);
  const double elapsed = seconds_since(start);
  scanner().control("release");
  const auto response = response_of(outcome);
  EXPECT_EQ(response.status(), 500);
  EXPECT_EQ(response.body_state, BodyState::skipped);
  EXPECT_LT(elapsed, 1.0);
}

TEST_F(HttpClientTest, BodyLargerThanTheCapIsUnreadable) {
  struct Case {
    const char* name;
    bool chunked;
  } cases[] = {{"announced length", false}, {"chunked", true}};
  for (const auto& c : cases) {
    scanner().script(
        {{"path", "/preview/items/1/model.glb"}, {"size", 2 * 1024 * 1024}, {"chunked", c.chunked}, {"times", 1}});
    HttpRequest request = get("/preview/items/1/model.glb");
    request.body_limit = std::size_t{1024} * 1024;
    const auto response = response_of(perform(request));
    EXPECT_EQ(response.status(), 200) << c.name;
    EXPECT_EQ(response.body_state, BodyState::unreadable) << c.name;
    EXPECT_TRUE(response.body.empty()) << c.name;

    // Exactly at the cap is fine.
    scanner().script(
        {{"path", "/preview/items/1/model.glb"}, {"size", 1024 * 1024}, {"chunked", c.chunked}, {"times", 1}});
    const auto whole = response_of(perform(request));
    EXPECT_EQ(whole.body_state, BodyState::complete) << c.name;
    EXPECT_EQ(whole.body.size(), 1024u * 1024u) << c.name;
  }
}

TEST_F(HttpClientTest, BodyCutShortByTheServerIsUnreadable) {
  scanner().script({{"path", "/preview/logs"}, {"body", "{\"lines\":[]}"}, {"content_length", 100}});
  const auto response = response_of(perform(get("/preview/logs")));
  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.body_state, BodyState::unreadable);
}

TEST_F(HttpClientTest, ChangingRequestIsNeverRepeatedAfterALostConnection) {
  // A kept-alive connection first, then a POST that the scanner drops without answering:
  // libcurl would resend it on a fresh connection if the POST had reused the old one.
  ASSERT_EQ(response_of(perform(get("/preview/health"))).status(), 200);
  scanner().script(
      {{"path", "/preview/clear"}, {"method", "POST"}, {"action", "close"}, {"before_session", true}, {"times", 1}});
  HttpRequest post;
  post.method = "POST";
  post.url = url("/preview/clear");
  EXPECT_FALSE(perform(post));
  EXPECT_EQ(scanner().requests("POST", "/preview/clear").size(), 1u);
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
  HttpRequest request;
  request.method = "POST";
  request.url = url("/preview/style");
  request.headers = {
      {"Origin", scanner().origin()}, {"X-Scanner-Session", scanner().session()}, {"Content-Type", "application/json"}};
  request.body = R"({"style":"anime"})";
  const auto response = response_of(perform(request));
  EXPECT_EQ(response.status(), 200) << std::string(response.body_text());
  const auto requests = scanner().requests("POST", "/preview/style");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["body"], R"({"style":"anime"})");
  EXPECT_EQ(requests[0]["header_map"]["content-type"], "application/json");
  EXPECT_EQ(requests[0]["header_map"]["x-scanner-session"], scanner().session());
}

TEST_F(HttpClientTest, ABurstWaitsForConnectionsInsteadOfFailing) {
  // Far more calls at once than the scanner's listen queue holds (64), reads and changing
  // requests mixed: each one waits for a connection of its own turn, none times out connecting,
  // and the scanner never sees more connections at once than the client's share.
  reset_peak();
  constexpr int kCalls = 500;
  std::vector<std::future<HttpOutcome>> answers;
  for (int i = 0; i < kCalls; ++i) {
    HttpRequest request = get("/preview/health");
    if (i % 4 == 0) {
      request.method = "POST";
      request.url = url("/preview/clear");
    }
    answers.push_back(testing::start_task(client_->send(std::move(request))));
  }
  int unanswered = 0;
  std::string first_failure;
  for (auto& answer : answers) {
    HttpOutcome outcome = answer.get();
    if (!outcome && unanswered++ == 0) first_failure = outcome.error();
  }
  EXPECT_EQ(unanswered, 0) << first_failure;
  EXPECT_EQ(scanner().requests().size(), static_cast<std::size_t>(kCalls));
  EXPECT_LE(peak_connections(), kMaxConnections);
}

TEST_F(HttpClientTest, IdleConnectionsMakeRoomForChangingRequestsInsteadOfAddingToThem) {
  // Reads at once leave every shared connection kept alive and idle.
  constexpr std::string_view kRead = "/preview/logs";
  scanner().script(
      {{"method", "GET"}, {"path", kRead}, {"delay_ms", 300}, {"body_json", {{"lines", nlohmann::json::array()}}}});
  reset_peak();
  std::vector<std::future<HttpOutcome>> reads;
  for (long i = 0; i < kMaxConnections; ++i) {
    HttpRequest read = get(kRead);
    reads.push_back(testing::start_task(client_->send(std::move(read))));
  }
  for (auto& read : reads) EXPECT_EQ(response_of(read.get()).status(), 200);
  ASSERT_EQ(open_connections(), kMaxConnections) << "the reads did not leave their connections open";

  // Changing requests at once, each on a fresh connection and answered a second later: the
  // idle connections close to make room, so the scanner never holds more than the share.
  constexpr std::string_view kChange = "/preview/clear";
  scanner().script({{"method", "POST"},
                    {"path", kChange},
                    {"delay_ms", 1000},
                    {"body_json", {{"ok", true}}},
                    {"before_session", true}});
  std::vector<std::future<HttpOutcome>> changes;
  for (long i = 0; i < kMaxConnections; ++i) {
    HttpRequest post;
    post.method = "POST";
    post.url = url(kChange);
    changes.push_back(testing::start_task(client_->send(std::move(post))));
  }
  for (auto& change : changes) EXPECT_EQ(response_of(change.get()).status(), 200);
  EXPECT_EQ(count("POST", kChange), static_cast<std::size_t>(kMaxConnections));
  EXPECT_LE(peak_connections(), kMaxConnections);
}

TEST_F(HttpClientTest, HeaderLookupIgnoresCaseAndKeepsTheValue) {
  scanner().script({{"path", "/preview/logs"},
                    {"body_json", {{"lines", nlohmann::json::array()}}},
                    {"content_type", "Application/JSON; charset=UTF-8"}});
  const auto response = response_of(perform(get("/preview/logs")));
  EXPECT_EQ(response.header("Content-Type"), "Application/JSON; charset=UTF-8");
  EXPECT_EQ(response.header("content-type"), "Application/JSON; charset=UTF-8");
  EXPECT_FALSE(response.header("x-missing"));
  EXPECT_EQ(response.body_text(), R"({"lines": []})");
}

}  // namespace
}  // namespace pelmox::backend_manager
