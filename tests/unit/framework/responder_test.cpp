/*
 * Checks a Responder that delivers exactly one answer through the callback it was built with. Each
 * way of answering maps to a status, content type and body. Copies share one answered state, so
 * whichever copy answers first wins, including when threads race. A recording callback stores each
 * delivery in a shared Delivered so the tests can count them.
 */
#include "framework/command.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmox::framework {
namespace {

// The mutex is needed because in the racing test the callback may run from several threads; count
// tallies how many answers got through.
struct Delivered {
  std::mutex mutex;
  int count = 0;
  int status = 0;
  std::string content_type;
  Bytes body;
};

// The callback holds its own shared_ptr copy, so Delivered stays alive as long as any Responder
// copy that might still call it.
Responder recording(std::shared_ptr<Delivered> into) {
  return Responder([into](int status, std::string content_type, Bytes body) {
    std::lock_guard lock(into->mutex);
    ++into->count;
    into->status = status;
    into->content_type = std::move(content_type);
    into->body = std::move(body);
  });
}

// The reject body is the message's UTF-8 bytes: six Cyrillic letters make twelve bytes, sent as
// text/plain with a 400 status.
TEST(Responder, EachKindOfAnswerHasItsStatusAndType) {
  struct Row {
    void (*answer)(const Responder&);
    int status;
    const char* content_type;
    Bytes body;
  };
  const Row rows[] = {
      {[](const Responder& r) { r.resolve_json("{\"a\":1}"); }, 200, "application/json",
       Bytes{'{', '"', 'a', '"', ':', '1', '}'}},
      {[](const Responder& r) {
         r.resolve_bytes(Bytes{0, 0xff, 0});
       },
       200, "application/octet-stream", Bytes{0, 0xff, 0}},
      {[](const Responder& r) { r.reject("Ошибка"); }, 400, "text/plain; charset=utf-8",
       Bytes{0xd0, 0x9e, 0xd1, 0x88, 0xd0, 0xb8, 0xd0, 0xb1, 0xd0, 0xba, 0xd0, 0xb0}},
  };
  for (const Row& row : rows) {
    auto delivered = std::make_shared<Delivered>();
    Responder responder = recording(delivered);
    // answered() is false before the call and true after it, and the callback ran exactly once.
    EXPECT_FALSE(responder.answered());
    row.answer(responder);
    EXPECT_TRUE(responder.answered());
    EXPECT_EQ(delivered->count, 1);
    EXPECT_EQ(delivered->status, row.status);
    EXPECT_EQ(delivered->content_type, row.content_type);
    EXPECT_EQ(delivered->body, row.body);
  }
}

// The copy rejects first, so the later resolve_json and resolve_bytes on either copy deliver
// nothing: the count stays 1, the status 400 and the body "first".
TEST(Responder, CopiesShareOneAnswerAndTheFirstWins) {
  auto delivered = std::make_shared<Delivered>();
  Responder original = recording(delivered);
  Responder copy = original;
  copy.reject("first");
  original.resolve_json("null");
  copy.resolve_bytes({1});
  EXPECT_TRUE(original.answered());
  EXPECT_EQ(delivered->count, 1);
  EXPECT_EQ(delivered->status, 400);
  EXPECT_EQ(delivered->body, (Bytes{'f', 'i', 'r', 's', 't'}));
}

// Eight threads each get their own copy and spin on go so they start together. Fifty rounds make
// overlapping answers likely, and every round must still deliver once.
TEST(Responder, ThreadsRacingToAnswerDeliverOnce) {
  for (int round = 0; round < 50; ++round) {
    auto delivered = std::make_shared<Delivered>();
    Responder responder = recording(delivered);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // go is captured by reference; this works because every thread is joined before the loop
      // body ends.
      threads.emplace_back([copy = responder, &go, i] {
        while (!go) std::this_thread::yield();
        if (i % 2)
          copy.resolve_json("null");
        else
          copy.reject("no");
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(delivered->count, 1);
  }
}

// A default-built Responder has no callback: answering does nothing and answered() stays false.
TEST(Responder, ADefaultResponderDropsAnswers) {
  Responder nobody;
  nobody.resolve_json("null");
  EXPECT_FALSE(nobody.answered());
}

}  // namespace
}  // namespace pelmox::framework
