#include "backend_manager/http_client.hpp"

#include "http/curl_handles.hpp"
#include "http/curl_library.hpp"
#include "http/transfer_failure.hpp"
#include "platform/ascii.hpp"

#include <curl/curl.h>
#include <unistd.h>
#include <asio/dispatch.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace pelmox::backend_manager {
namespace {

using http::UniqueCurl;
using http::UniqueCurlList;
using http::UniqueCurlMulti;
using runtime::detail::UniqueFunction;
using Clock = std::chrono::steady_clock;

// One exchange, waiting for a connection or in flight: its handle, what its callbacks share,
// where its outcome goes, how its task resumes, and the timer of its total time-out.
struct Transfer {
  explicit Transfer(const asio::any_io_executor& executor) : deadline(executor) {}

  std::uint64_t id = 0;  // the engine's name for it until it ends
  Clock::time_point made;
  asio::steady_timer deadline;
  bool running = false;  // handed to libcurl, which holds a connection for it
  UniqueCurl handle;     // from the moment it is handed to libcurl
  const HttpRequest* request = nullptr;
  http::HeadReader reader;
  bool skipped = false;     // the request's decision declined the body
  bool over_limit = false;  // the body would pass the request's cap
  Bytes body;
  UniqueCurlList header_list;
  char error_text[CURL_ERROR_SIZE] = {};
  HttpOutcome* outcome = nullptr;
  UniqueFunction resume;
};

// Called once per header line, the status line and the blank line that ends a head included.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.reader.take(std::string_view(data, length), transfer.handle.get())) return length;
  const HttpHead& head = transfer.reader.head();
  if (transfer.request->read_body && !transfer.request->read_body(head)) {
    transfer.skipped = true;
    return 0;  // ends the transfer now: nobody waits for a body that will not be read
  }
  if (head.content_length && *head.content_length > transfer.request->body_limit) {
    transfer.over_limit = true;
    return 0;
  }
  if (head.content_length) transfer.body.reserve(static_cast<size_t>(*head.content_length));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer.skipped) return 0;
  if (transfer.body.size() + length > transfer.request->body_limit) {
    transfer.over_limit = true;
    return 0;
  }
  transfer.body.insert(transfer.body.end(), data, data + length);
  return length;
}

void add_header(UniqueCurlList& list, const std::string& line) {
  if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

// Sets every option of one exchange on its (reset) handle. The total time-out is not
// libcurl's: the engine keeps it (see Engine::start).
void configure(Transfer& transfer, const HttpClientSettings& settings) {
  CURL* h = transfer.handle.get();
  const HttpRequest& request = *transfer.request;
  curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error_text);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never consult http_proxy / no_proxy
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (platform::equal_ignoring_ascii_case(name, "content-type")) has_content_type = true;
    add_header(transfer.header_list, std::string(name).append(": ").append(value));
  }
  if (request.method == "POST") {
    // libcurl would otherwise announce a form body and ask for 100-continue on large ones.
    if (!has_content_type) add_header(transfer.header_list, "Content-Type:");
    add_header(transfer.header_list, "Expect:");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
      if (!has_content_type) add_header(transfer.header_list, "Content-Type:");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.header_list.get());
  if (request.method != "GET") {
    // libcurl silently sends a request again when a reused connection closes before any
    // answer; a changing request must reach the scanner at most once.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
}

// libcurl's own words for an expired total time-out, which it gave while it kept that limit.
std::string timed_out_text(Transfer& transfer) {
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.made);
  curl_off_t received = 0;
  curl_off_t announced = -1;
  if (transfer.handle) {
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  }
  std::string text =
      "Operation timed out after " + std::to_string(waited.count()) + " milliseconds with " + std::to_string(received);
  if (announced >= 0) text += " out of " + std::to_string(announced);
  return text + " bytes received";
}

std::string not_sent_text(Clock::duration left) {
  return "Not sent: " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) +
         " milliseconds of its time-out were left when a connection came free, less than connecting may take";
}

HttpOutcome outcome_of(Transfer& transfer, CURLcode code, std::string reason) {
  if (!transfer.reader.complete()) return http::no_answer(code, reason);
  HttpResponse response;
  response.head = std::move(transfer.reader.head());
  if (transfer.skipped) {
    response.body_state = BodyState::skipped;
  } else if (transfer.over_limit) {
    response.body_state = BodyState::unreadable;
    response.body_error = "body larger than " + std::to_string(transfer.request->body_limit) + " bytes";
  } else if (code != CURLE_OK) {
    response.body_state = BodyState::unreadable;
    response.body_error = std::move(reason);
  } else {
    response.body_state = BodyState::complete;
    response.body = std::move(transfer.body);
  }
  return response;
}

}  // namespace

// libcurl's multi interface driven by the workers' I/O context, with its own connections to
// the peer (at most `max_connections` open at once, idle ones included). libcurl says which sockets it waits on and for
// how long; the context waits for them and calls back on whichever worker sees a socket ready
// or the time run out. Every call into libcurl happens under `mutex_`, and every exchange that
// ended in a call resumes its task after the mutex is released, on the thread that saw it end
// (an exchange that ends while it is being started resumes through the workers' queue
// instead, never on the starting task's own stack).
//
// The engine, not libcurl, keeps the exchanges that wait for a connection, in the order they
// were made, and hands one to libcurl only when fewer than `max_connections` run: so it knows
// when a connection comes free for an exchange. One that has less time left then than
// connecting may take is not sent at all and fails as its time-out would: sent, the scanner
// would carry out a change whose caller is told it failed.
//
// Each exchange's total time-out is a timer of its own, started when the exchange is made, so
// one waiting behind busy connections keeps its limit too (libcurl would count it only from
// the moment it got the exchange).
class HttpClient::Engine : public std::enable_shared_from_this<Engine> {
 public:
  Engine(HttpClientSettings settings, long max_connections, asio::any_io_executor executor)
      : settings_(settings), max_connections_(max_connections), executor_(std::move(executor)), timer_(executor_) {}

  ~Engine() {
    std::lock_guard lock(mutex_);
    // libcurl closes its own sockets (on_close finds no watch any more).
    for (auto& [socket, watch] : watches_) (void)watch->descriptor.release();
    watches_.clear();
    multi_.reset();
    idle_.clear();
  }

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool open() {
    multi_.reset(curl_multi_init());
    if (!multi_) return false;
    CURLM* m = multi_.get();
    curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
    curl_multi_setopt(m, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, &Engine::on_timer);
    curl_multi_setopt(m, CURLMOPT_TIMERDATA, this);
    // The engine never gives libcurl more than max_connections_ exchanges at once, so nothing
    // waits inside libcurl (whose own queue would hide when a connection comes free). Its
    // cap on all connections, idle kept-alive ones included, is still needed: a changing
    // request goes out on a fresh connection, and without the cap that connection opens
    // beside every idle one instead of closing the oldest idle one first.
    curl_multi_setopt(m, CURLMOPT_MAX_TOTAL_CONNECTIONS, max_connections_);
    curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, max_connections_);
    UniqueCurl first_handle(curl_easy_init());  // fails here rather than on the first request
    if (!first_handle) return false;
    idle_.push_back(std::move(first_handle));
    return true;
  }

  // Starts one exchange, or queues it behind the connections in use; `resume` runs once
  // `*outcome` holds its result.
  void start(const HttpRequest& request, HttpOutcome* outcome, UniqueFunction resume) {
    auto owned = std::make_unique<Transfer>(executor_);
    Transfer& transfer = *owned;
    transfer.made = Clock::now();
    transfer.request = &request;
    transfer.outcome = outcome;
    transfer.resume = std::move(resume);
    Finished finished;
    {
      std::lock_guard lock(mutex_);
      transfer.id = ++last_id_;
      exchanges_.emplace(transfer.id, std::move(owned));
      transfer.deadline.expires_at(transfer.made + request.timeout.value_or(settings_.total_timeout));
      transfer.deadline.async_wait([self = weak_from_this(), id = transfer.id](const std::error_code& error) {
        if (error) return;  // ended in time
        if (auto engine = self.lock()) engine->expire(id);
      });
      if (active_ < max_connections_) {
        launch(transfer, finished);
        // Sends at once on this thread (a kept-alive connection) or starts connecting.
        act(CURL_SOCKET_TIMEOUT, 0, finished);
      } else {
        waiting_.push_back(transfer.id);
      }
    }
    for (auto& done : finished) asio::post(executor_, take_resume(done));
  }

 private:
  using Finished = std::vector<std::unique_ptr<Transfer>>;

  // One socket libcurl waits on. The handlers of pending waits keep it alive; libcurl's close
  // (on_close) closes the descriptor, which ends those waits.
  struct Watch {
    Watch(const asio::any_io_executor& executor, curl_socket_t socket) : descriptor(executor) {
      std::error_code ignored;
      descriptor.assign(socket, ignored);
    }
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;  // CURL_POLL_IN / OUT bits
    bool reading = false;
    bool writing = false;
  };

  static UniqueFunction take_resume(std::unique_ptr<Transfer>& done) {
    UniqueFunction resume = std::move(done->resume);
    done.reset();  // the request it refers to lives in the task that is about to go on
    return resume;
  }

  UniqueCurl take_handle() {
    if (idle_.empty()) return UniqueCurl(curl_easy_init());
    UniqueCurl handle = std::move(idle_.back());
    idle_.pop_back();
    curl_easy_reset(handle.get());
    return handle;
  }

  // Under mutex_: hands libcurl an event (or a time-out), collects what ended and gives the
  // connections that came free to the exchanges waiting. libcurl asks through on_timer to be
  // called again at once (an exchange just handed to it): that happens here, before the mutex
  // is released.
  void act(curl_socket_t socket, int events, Finished& finished) {
    int running = 0;
    curl_multi_socket_action(multi_.get(), socket, events, &running);
    for (;;) {
      collect(finished);
      admit(finished);
      if (!due_now_) break;
      due_now_ = false;
      curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    }
  }

  void collect(Finished& finished) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode code = message->data.result;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      retire(transfer->id, code, http::transfer_failure_text(code, transfer->error_text), finished);
    }
  }

  // Under mutex_: hands an exchange to libcurl, which connects (or takes a kept-alive
  // connection) at its next call.
  void launch(Transfer& transfer, Finished& finished) {
    transfer.handle = take_handle();
    if (!transfer.handle) {
      retire(transfer.id, CURLE_FAILED_INIT, "libcurl could not create a handle", finished);
      return;
    }
    configure(transfer, settings_);
    CURL* handle = transfer.handle.get();
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &Engine::on_close);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
    if (curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) {
      retire(transfer.id, CURLE_FAILED_INIT, "libcurl could not start the request", finished);
      return;
    }
    transfer.running = true;
    ++active_;
  }

  // Under mutex_: gives the connections that are free to the exchanges waiting, first made
  // first. One whose time-out leaves less than the connect time-out is not sent (see above).
  void admit(Finished& finished) {
    while (active_ < max_connections_ && !waiting_.empty()) {
      const std::uint64_t id = waiting_.front();
      waiting_.pop_front();
      Transfer& transfer = *exchanges_.at(id);
      const Clock::duration left = transfer.deadline.expiry() - Clock::now();
      if (left < settings_.connect_timeout) {
        retire(id, CURLE_OPERATION_TIMEDOUT, not_sent_text(left), finished);
      } else {
        launch(transfer, finished);
      }
    }
  }

  // Under mutex_: ends an exchange however it ends (libcurl finished it, its time ran out, it
  // was never sent), writes its outcome and keeps its handle for the next exchanges. A
  // connection it held is free for the next exchange waiting (admit).
  void retire(std::uint64_t id, CURLcode code, std::string reason, Finished& finished) {
    auto found = exchanges_.find(id);
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    exchanges_.erase(found);
    transfer->deadline.cancel();
    if (transfer->running) {
      curl_multi_remove_handle(multi_.get(), transfer->handle.get());
      --active_;
    } else {
      waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), id), waiting_.end());
    }
    *transfer->outcome = outcome_of(*transfer, code, std::move(reason));
    if (CURL* handle = transfer->handle.get()) {
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
      if (idle_.size() < static_cast<size_t>(max_connections_)) idle_.push_back(std::move(transfer->handle));
    }
    finished.push_back(std::move(transfer));
  }

  // An exchange's total time-out expired, while it waited for a connection or while it ran.
  void expire(std::uint64_t id) {
    Finished finished;
    {
      std::lock_guard lock(mutex_);
      auto found = exchanges_.find(id);
      if (found == exchanges_.end()) return;  // it ended as the time ran out
      retire(id, CURLE_OPERATION_TIMEDOUT, timed_out_text(*found->second), finished);
      // A connection it held goes to the next exchange waiting.
      act(CURL_SOCKET_TIMEOUT, 0, finished);
    }
    resume_here(finished);
  }

  static void resume_here(Finished& finished) {
    for (auto& done : finished) take_resume(done)();
  }

  // Waits for what libcurl wants of the socket and is not yet waited for.
  void arm(curl_socket_t socket, const std::shared_ptr<Watch>& watch) {
    if ((watch->wanted & CURL_POLL_IN) != 0 && !watch->reading) {
      watch->reading = true;
      watch->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                   [self = weak_from_this(), socket, watch](const std::error_code& error) {
                                     if (auto engine = self.lock())
                                       engine->ready(socket, *watch, CURL_CSELECT_IN, error);
                                   });
    }
    if ((watch->wanted & CURL_POLL_OUT) != 0 && !watch->writing) {
      watch->writing = true;
      watch->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                   [self = weak_from_this(), socket, watch](const std::error_code& error) {
                                     if (auto engine = self.lock())
                                       engine->ready(socket, *watch, CURL_CSELECT_OUT, error);
                                   });
    }
  }

  void ready(curl_socket_t socket, Watch& watch, int event, const std::error_code& error) {
    Finished finished;
    {
      std::lock_guard lock(mutex_);
      (event == CURL_CSELECT_IN ? watch.reading : watch.writing) = false;
      if (error == asio::error::operation_aborted || !watch.descriptor.is_open()) return;  // closed meanwhile
      if ((watch.wanted & event) == 0) return;                                             // no longer of interest
      act(socket, error ? CURL_CSELECT_ERR : event, finished);
      if (watch.descriptor.is_open()) {
        auto found = watches_.find(socket);
        if (found != watches_.end() && found->second.get() == &watch) arm(socket, found->second);
      }
    }
    resume_here(finished);
  }

  void time_up() {
    Finished finished;
    {
      std::lock_guard lock(mutex_);
      act(CURL_SOCKET_TIMEOUT, 0, finished);
    }
    resume_here(finished);
  }

  // libcurl's callbacks: each runs inside a call into libcurl, so under mutex_.
  static int on_socket(CURL* /*easy*/, curl_socket_t socket, int what, void* user, void* /*socketp*/) {
    auto& engine = *static_cast<Engine*>(user);
    if (what == CURL_POLL_REMOVE) {
      if (auto found = engine.watches_.find(socket); found != engine.watches_.end()) found->second->wanted = 0;
      return 0;
    }
    auto& watch = engine.watches_[socket];
    if (!watch) watch = std::make_shared<Watch>(engine.executor_, socket);
    if (!watch->descriptor.is_open()) return -1;
    watch->wanted = what;
    engine.arm(socket, watch);
    return 0;
  }

  static int on_timer(CURLM* /*multi*/, long timeout_ms, void* user) {
    auto& engine = *static_cast<Engine*>(user);
    engine.timer_.cancel();
    if (timeout_ms == 0) {
      engine.due_now_ = true;  // act() calls libcurl again before it lets go
    } else if (timeout_ms > 0) {
      engine.timer_.expires_after(std::chrono::milliseconds(timeout_ms));
      engine.timer_.async_wait([self = engine.weak_from_this()](const std::error_code& error) {
        if (error) return;
        if (auto owner = self.lock()) owner->time_up();
      });
    }
    return 0;
  }

  static int on_close(void* user, curl_socket_t socket) {
    auto& engine = *static_cast<Engine*>(user);
    if (auto found = engine.watches_.find(socket); found != engine.watches_.end()) {
      std::error_code ignored;
      found->second->descriptor.close(ignored);  // stops waiting and closes the socket
      engine.watches_.erase(found);
      return 0;
    }
    return ::close(socket);
  }

  const HttpClientSettings settings_;
  const long max_connections_;
  const asio::any_io_executor executor_;
  std::mutex mutex_;
  std::vector<UniqueCurl> idle_;  // reset handles for the next exchanges
  UniqueCurlMulti multi_;
  asio::steady_timer timer_;
  bool due_now_ = false;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  std::uint64_t last_id_ = 0;
  // Every exchange until it ends: waiting for a connection (in `waiting_`, first made first)
  // or handed to libcurl (`active_` of them).
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> exchanges_;
  std::deque<std::uint64_t> waiting_;
  long active_ = 0;
};

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(settings),
      engine_(std::make_shared<Engine>(settings, kMaxConnections, runtime::executor())),
      probe_engine_(std::make_shared<Engine>(settings, kMaxProbeConnections, runtime::executor())) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient> HttpClient::create(HttpClientSettings settings) {
  if (!http::curl_ready()) return nullptr;
  auto client = std::shared_ptr<HttpClient>(new HttpClient(settings));
  if (!client->engine_->open() || !client->probe_engine_->open()) return nullptr;
  return client;
}

runtime::Task<HttpOutcome> HttpClient::send(HttpRequest request) const {
  const auto self = shared_from_this();
  HttpOutcome outcome = framework::fail(framework::ErrorKind::internal, "the request did not end");
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this, &request, &outcome](auto handler) {
        Engine& engine = request.lane == HttpLane::probe ? *probe_engine_ : *engine_;
        // Resumes in place when called on a worker (where the exchange ended), else through
        // the workers' queue.
        engine.start(request, &outcome, [handler = std::move(handler)]() mutable {
          auto executor = asio::get_associated_executor(handler);
          asio::dispatch(executor, std::move(handler));
        });
      },
      asio::use_awaitable);
  co_return outcome;
}

std::string loopback_base_address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace pelmox::backend_manager
