// Interim answer channel until command.cpp lands; weak, so the real one replaces it.
// TODO(fw): delete once src/framework/command.cpp exists.
#include "framework/command.hpp"

#include <atomic>

namespace pelmox::framework {

// Held through a shared pointer, so every Responder that holds the same Slot shares one used flag
// and answers at most once.
struct Responder::Slot {
  Deliver deliver;
  std::atomic<bool> used{false};
};

// Weak definitions: a strong definition linked elsewhere replaces these.
__attribute__((weak)) Responder::Responder(Deliver deliver) : slot_(std::make_shared<Slot>()) {
  slot_->deliver = std::move(deliver);
}

// exchange(true) lets only the first of resolve_json, resolve_bytes and reject deliver an answer;
// later calls return silently. A null slot_ delivers nothing.
__attribute__((weak)) void Responder::resolve_json(std::string compact_json) const {
  if (!slot_ || slot_->used.exchange(true)) return;
  slot_->deliver(200, "application/json", Bytes(compact_json.begin(), compact_json.end()));
}
__attribute__((weak)) void Responder::resolve_bytes(Bytes bytes) const {
  if (!slot_ || slot_->used.exchange(true)) return;
  slot_->deliver(200, "application/octet-stream", std::move(bytes));
}
// A rejection goes out as status 400 with a plain text body.
__attribute__((weak)) void Responder::reject(std::string text) const {
  if (!slot_ || slot_->used.exchange(true)) return;
  slot_->deliver(400, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()));
}
// True once any of the three answering calls has claimed the slot.
__attribute__((weak)) bool Responder::answered() const { return slot_ && slot_->used.load(); }

}  // namespace pelmox::framework
