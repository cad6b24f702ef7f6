// The test driver: lets an end-to-end test drive the pages of the real program. Enabled only
// by the command-line option "--pelmox-test-driver=<socket path>"; without it nothing listens.
//
// The program listens on a Unix socket (mode 0600) at the path. Each request is one line of
// JSON, each answer one line of JSON:
//   {"op":"eval","window":"main","script":"return document.title"}
//       -> {"ok":true,"value":<JSON of the result>}   (script is a function body; it may await)
//       -> {"ok":false,"error":"<text>"}              (no such window, no page yet, exception)
//   {"op":"invoke","window":"main","cmd":"<command>","args":{…}}
//       -> {"ok":true,"value":<the command's value>} | {"ok":false,"error":"<the command's text>"}
//       The call goes through the page's own invoke (window.__PELMOX_INVOKE__(cmd, argsText),
//       argsText being the request's "args" as JSON text, "{}" when absent), so a test never
//       depends on how the page reaches the native side.
//   {"op":"windows"} -> {"ok":true,"value":[{"label":"main","visible":true,"loaded":true}, …]}
//   {"op":"close","window":"main"} -> as the window's close button; {"ok":true,"value":null}
// Scripts run in the page's own world through the web view, as an automation tool would; they
// are not subject to the page's content security policy, but what they start (elements,
// fetches) is.
#pragma once

#include <string>
#include <thread>

namespace pelmox::framework {

struct AppCore;

class TestDriver {
 public:
  TestDriver(AppCore& core, std::string socket_path);
  ~TestDriver();
  // Starts listening (called once the configured windows exist).
  void start();

 private:
  AppCore& core_;
  std::string path_;
  int listener_ = -1;
};

}  // namespace pelmox::framework
