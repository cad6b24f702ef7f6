#include "framework/command.hpp"

#include <atomic>

namespace pelmox::framework {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusFailed = 400;
constexpr const char* kJsonType = "application/json";
constexpr const char* kBytesType = "application/octet-stream";
constexpr const char* kTextType = "text/plain; charset=utf-8";

}  // namespace

// Shared by every copy of one Responder: the first answer claims it, the rest are dropped.
struct Responder::Slot {
  Deliver deliver;  // set once, before any copy of the Responder exists
  std::atomic<bool> used{false};

  void answer(int status, const char* content_type, Bytes body) {
    if (used.exchange(true, std::memory_order_acq_rel)) return;
    if (deliver) deliver(status, content_type, std::move(body));
  }
};

Responder::Responder(Deliver deliver) : slot_(std::make_shared<Slot>()) { slot_->deliver = std::move(deliver); }

void Responder::resolve_json(std::string compact_json) const {
  if (slot_) slot_->answer(kStatusOk, kJsonType, Bytes(compact_json.begin(), compact_json.end()));
}

void Responder::resolve_bytes(Bytes bytes) const {
  if (slot_) slot_->answer(kStatusOk, kBytesType, std::move(bytes));
}

void Responder::reject(std::string text) const {
  if (slot_) slot_->answer(kStatusFailed, kTextType, Bytes(text.begin(), text.end()));
}

bool Responder::answered() const { return slot_ && slot_->used.load(std::memory_order_acquire); }

}  // namespace pelmox::framework
