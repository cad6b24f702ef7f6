// A command call from a page and its one answer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pelmox::framework {

using Json = nlohmann::json;
// JSON whose objects keep their members in the order they were written: a page's arguments
// travel in it, so a body forwarded to the scanner reaches it as the page wrote it.
using OrderedJson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The answer channel of one call. Copies share one slot: the first answer wins, later ones
// are dropped. Usable from any thread; the framework delivers the answer on the main loop to
// the page that called (a page that is gone by then never receives it).
class Responder {
 public:
  using Deliver = std::function<void(int status, std::string content_type, Bytes body)>;
  Responder() = default;
  explicit Responder(Deliver deliver);

  void resolve_json(std::string compact_json) const;  // success, a JSON text ("null" for none)
  void resolve_bytes(Bytes bytes) const;              // success, raw bytes (ArrayBuffer in the page)
  void reject(std::string text) const;                // failure: the page's promise rejects with text
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// What the framework hands to the command handler. `window` comes from the web view that sent
// the request, never from the page.
struct Invocation {
  std::string command;
  std::string window;
  std::variant<OrderedJson, Bytes> payload;  // a JSON argument object, or a raw byte payload
  Responder responder;
};

class AppHandle;

// Returns whether the command was recognised; if not, the framework answers
// "Command {} not found".
using CommandHandler = std::function<bool(AppHandle& app, Invocation& call)>;

}  // namespace pelmox::framework
