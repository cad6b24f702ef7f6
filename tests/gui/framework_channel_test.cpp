// The command channel and native events of the desktop framework, end to end: the framework's
// test host (tests/gui/framework_host) under its own Xvfb, driven through its pages.
#include "support/gui_session.hpp"
#include "support/loopback_canary.hpp"

#include <gtest/gtest.h>

using namespace pelmox::test;

namespace {

class FrameworkChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.running());
    host_.emplace(GuiProgramOptions{.binary = FRAMEWORK_HOST_BIN, .display = x_.display()});
    ASSERT_TRUE(host_->wait_for_page("main")) << host_->stderr_text();
  }
  Json run(const std::string& script, const std::string& window = "main", std::chrono::milliseconds timeout = 30s) {
    return host_->value(window, script, timeout);
  }
  // The rejection text of a call, or "resolved".
  Json failure(const std::string& call, const std::string& window = "main") {
    return run("try { await " + call + "; return 'resolved'; } catch (e) { return e.message; }", window);
  }

  Xvfb x_;
  std::optional<GuiProgram> host_;
};

TEST_F(FrameworkChannel, CommandAnswersWithJsonAndTheCallingWindowComesFromTheView) {
  EXPECT_EQ(run(R"(return await call('echo', {text: 'a"b</script>\u2028\u{1F600}', n: [1, null, true]}))"),
            Json::parse(R"({"text":"a\"b</script>\u2028😀","n":[1,null,true]})"));
  // Answers beyond ASCII cross escaped or as they are, whichever is smaller; the value is the same.
  EXPECT_EQ(run("return await call('echo', {t: 'Сканер запущен'})"), Json::parse(R"({"t":"Сканер запущен"})"));
  EXPECT_EQ(run("return await call('echo', {u: 'Кружка ' + 'x'.repeat(100)})"),
            Json::parse(R"({"u":"Кружка )" + std::string(100, 'x') + "\"}"));
  EXPECT_EQ(run("return await call('plugin:app|version')"), "9.8.7");
  EXPECT_EQ(run("return await call('whoami', {window: 'hq-offer', label: 'hq-offer'})"), "main");
}

TEST_F(FrameworkChannel, RefusesUnknownAndUngrantedCommands) {
  struct Case {
    std::string call;
    std::string text;
  };
  const Case cases[] = {
      {"call('plugin:window|set_position', {x: 0, y: 0})", "Command plugin:window|set_position not allowed by ACL"},
      {"call('plugin:app|name')", "Command plugin:app|name not allowed by ACL"},
      {"call('Echo')", "Command Echo not found"},
      {"call('echo ')", "Command echo  not found"},
      // The call travels as name, NUL, arguments: a name holding a NUL must not reach "echo".
      {"callText('echo\\0{\"a\":1}', '{}')", std::string("Command echo") + '\0' + "{\"a\":1} not found"},
      // A name is echoed only by its start; a huge one is refused without being carried whole.
      {"call('x'.repeat(300))", "Command " + std::string(64, 'x') + "… not found"},
      {"call('y'.repeat(64 << 20))", "Command " + std::string(64, 'y') + "… not found"},
      {"call('plugin:' + 'z'.repeat(100))", "Command plugin:" + std::string(57, 'z') + "… not allowed by ACL"},
      // A failure's text crosses whole, NULs included.
      {R"(call('refuse', {text: 'F7\0F8'}))", std::string("F7") + '\0' + "F8"},
      {"call('plugin:event|listen', {})",
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"call('plugin:event|listen', new Uint8Array([1]))",
       "invalid args `event` for command `listen`: command listen expected a value for key event but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.call), c.text) << c.call;
  // The name in the address is decoded once; a '%' that begins no escape is refused.
  // Only raw-byte calls travel by address, so the name is checked with a few bytes echoed.
  run(R"(window.callAt = async (address) => {
    const r = await fetch('/__pelmox/invoke/' + address, {method: 'POST', body: new Uint8Array([7, 0, 255]),
      headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'}});
    if (!r.ok) throw new Error(r.status + ' ' + await r.text());
    return Array.from(new Uint8Array(await r.arrayBuffer()));
  }; return null)");
  EXPECT_EQ(run("return await callAt('ech%6F')"), Json::array({7, 0, 255}));
  // A name too long for any command is read no further than the limit, and echoed by its start.
  std::string letters;
  for (int i = 0; i < 32; ++i) letters += "Ž";  // two bytes each
  EXPECT_EQ(failure("callAt('%C5%BD'.repeat(1000))"), "400 Command " + letters + "… not found");
  EXPECT_EQ(failure("call('ech%6F')"), "Command ech%6F not found");
  const std::string malformed = "400 the command name holds a '%' that is not followed by two hexadecimal digits";
  for (const char* address : {"echo%", "ech%6", "echo%zz", "%"}) {
    EXPECT_EQ(failure(std::string("callAt('") + address + "')"), malformed) << address;
  }
  // A command that drops its answer still settles the page's promise.
  EXPECT_EQ(failure("call('forget')"), "the command ended without an answer");

  // A window outside the grants may call the application's commands but no built-in.
  ASSERT_EQ(run("return await call('open_window', {label: 'third'})"), true);
  ASSERT_TRUE(host_->wait_for_page("third"));
  EXPECT_EQ(failure("call('plugin:app|version')", "third"), "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(run("return await call('whoami')", "third"), "third");
}

TEST_F(FrameworkChannel, DriverInvokeCallsThroughThePagesOwnInvoke) {
  struct Case {
    std::string window;
    Json request;
    Json answer;
  };
  const Json echoed = Json::parse(R"({"text":"a\"b</script>\u2028😀","n":[1,null,true],"deep":{"x":{}}})");
  const Case cases[] = {
      {"main", {{"cmd", "echo"}, {"args", echoed}}, {{"ok", true}, {"value", echoed}}},
      {"main", {{"cmd", "plugin:app|version"}}, {{"ok", true}, {"value", "9.8.7"}}},
      {"main", {{"cmd", "whoami"}, {"args", {{"window", "other"}}}}, {{"ok", true}, {"value", "main"}}},
      {"main", {{"cmd", "Echo"}}, {{"ok", false}, {"error", "Command Echo not found"}}},
      {"main", {{"cmd", "forget"}}, {{"ok", false}, {"error", "the command ended without an answer"}}},
      // Arguments go on as the request holds them, not wrapped into an object.
      {"main",
       {{"cmd", "plugin:event|listen"}, {"args", Json::array({"event"})}},
       {{"ok", false},
        {"error", "invalid args `event` for command `listen`: command listen missing required key event"}}},
      {"nowhere", {{"cmd", "echo"}}, {{"ok", false}, {"error", "no such window"}}},
      {"main", {{"args", Json::object()}}, {{"ok", false}, {"error", "invoke needs a cmd"}}},
  };
  for (const auto& c : cases) {
    Json request = c.request;
    request["op"] = "invoke";
    request["window"] = c.window;
    EXPECT_EQ(host_->request(request), c.answer) << request.dump();
  }
}

TEST_F(FrameworkChannel, ThreeMebibytesOfRandomBytesComeBackByteExact) {
  Json result = run(R"(
    const sent = new Uint8Array(3 * 1024 * 1024);
    for (let i = 0; i < sent.length; i += 65536) crypto.getRandomValues(sent.subarray(i, i + 65536));
    sent[0] = 0; sent[1] = 0xff; sent[2] = 0xc3; sent[3] = 0x28;  // NUL and invalid UTF-8
    const back = new Uint8Array(await call('echo', sent));
    let differing = 0;
    for (let i = 0; i < sent.length; ++i) if (sent[i] !== back[i]) ++differing;
    return {length: back.length, differing};
  )");
  EXPECT_EQ(result, Json::parse(R"({"length":3145728,"differing":0})"));
}

TEST_F(FrameworkChannel, RawBytesAnsweringAJsonCallArriveByteExact) {
  // Kept through the scheme as raw bytes, then answered as raw bytes to a JSON call (the
  // answer the page fetches once by its token).
  Json result = run(R"(
    const sent = new Uint8Array(3 * 1024 * 1024);
    for (let i = 0; i < sent.length; i += 65536) crypto.getRandomValues(sent.subarray(i, i + 65536));
    sent[0] = 0; sent[1] = 0xff; sent[2] = 0xc3; sent[3] = 0x28;
    const size = await call('keep', sent);
    const back = await call('kept');
    const bytes = new Uint8Array(back);
    let differing = 0;
    for (let i = 0; i < sent.length; ++i) if (sent[i] !== bytes[i]) ++differing;
    const empty = await call('keep', new Uint8Array(0)).then(() => call('kept'));
    return {size, kind: Object.prototype.toString.call(back), length: bytes.length, differing,
            empty: empty.byteLength};
  )");
  EXPECT_EQ(result, Json::parse(R"({"size":3145728,"kind":"[object ArrayBuffer]","length":3145728,"differing":0,
                                    "empty":0})"));
}

// Sends `text` (a script expression) as the call's arguments, as they stand; gives
// [200, the answer as JSON text] or [400, the refusal's text].
std::string text_call(const std::string& command, const std::string& text_expression) {
  return "try { return [200, JSON.stringify(await callText('" + command + "', " + text_expression +
         "))]; } catch (e) { return [400, e.message]; }";
}

TEST_F(FrameworkChannel, ArgumentsTooDeepNotJsonOrTooLargeAreRefusedBeforeTheHandler) {
  const std::string not_json = "invalid args for command `echo`: the arguments are not JSON";
  const std::string too_deep = "invalid args for command `echo`: the arguments are nested deeper than 512 levels";
  // `nest(n)`: {"a": [[…]]} with n levels in all, the argument object included.
  run("window.nest = n => '{\"a\":' + '['.repeat(n - 1) + ']'.repeat(n - 1) + '}'; return null");
  struct Case {
    std::string body;  // a script expression
    Json answer;       // [status, text]
  };
  const Case cases[] = {
      {"nest(512)", {200, nullptr}},
      {"nest(513)", {400, too_deep}},
      {"'{\"a\":\"[[[[\"}'", {200, R"({"a":"[[[["})"}},  // brackets inside a text do not count
      {"'{\"a\":1}\\0 not json {{{'", {400, not_json}},  // a NUL no longer ends the text
      {"'{\"a\":1}\\0'", {400, not_json}},
      {"'{\"a\":\"x\\0y\"}'", {400, not_json}},
      {"'{\"a\":1} x'", {400, not_json}},
      {"'{\"a\":1}{}'", {400, not_json}},
      {"' {\"a\":1} \\r\\n\\t'", {200, R"({"a":1})"}},
      {"''", {200, "{}"}},                // no arguments at all
      {"nest(100000)", {400, too_deep}},  // once a stack overflow of the whole program
  };
  for (const auto& c : cases) {
    Json answer = run(text_call("echo", c.body));
    if (c.answer[1].is_null() && answer[0] == 200) answer[1] = nullptr;  // the echo of a deep value
    EXPECT_EQ(answer, c.answer) << c.body;
  }

  // Arguments past 64 MiB are refused (a JSON text of that size, by message).
  EXPECT_EQ(run(text_call("ping", "'\"' + 'a'.repeat(64 * 1024 * 1024 - 1) + '\"'"), "main", 120s),
            Json::parse(R"([400,"invalid args for command `ping`: the call is larger than 64 MiB"])"));

  // Raw bytes on the scheme are read up to 64 MiB and no further (a slow machine needs a
  // while for 64 MiB).
  const std::string bytes = "new Uint8Array(64 * 1024 * 1024 + window.extra)";
  const std::string raw =
      "const r = await fetch('/__pelmox/invoke/length', {method: 'POST', headers: "
      "{'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'}, body: " +
      bytes + "}); return [r.status, await r.text()];";
  run("window.extra = 0; return null");
  EXPECT_EQ(run(raw, "main", 120s), Json::parse("[200,\"67108864\"]"));
  run("window.extra = 1; return null");
  EXPECT_EQ(run(raw, "main", 120s),
            Json::parse(R"([400,"invalid args for command `length`: the call is larger than 64 MiB"])"));
  EXPECT_EQ(run("return await call('echo', {still: 'alive'})"), Json::parse(R"({"still":"alive"})"));
}

TEST_F(FrameworkChannel, EveryAnswerOfTheSchemeCarriesThePolicy) {
  const std::string policy = "default-src 'self'; script-src 'self'; connect-src 'self'; object-src 'none'";
  const std::string header =
      "const r = await fetch(URL, INIT); return [r.status, r.headers.get('Content-Security-Policy')];";
  auto probe = [&](const std::string& url, const std::string& init) {
    std::string script = header;
    script.replace(script.find("URL"), 3, url);
    script.replace(script.find("INIT"), 4, init);
    return run(script);
  };
  const std::string bytes_call =
      "{method: 'POST', headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'}, body: ";
  const std::string json_post =
      "{method: 'POST', headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/json'}, body: ";
  struct Case {
    std::string url, init;
    int status;
  };
  const Case cases[] = {
      {"'/index.html'", "{}", 200},
      {"'/no-such-file'", "{}", 404},
      {"'/__pelmox/invoke/echo'", bytes_call + "new Uint8Array([1])}", 200},  // a command's answer
      {"'/__pelmox/invoke/Echo'", bytes_call + "new Uint8Array([1])}", 400},  // a command's refusal
      {"'/__pelmox/invoke/echo'", json_post + "'{}'}", 404},                  // JSON goes by message
      {"'/__pelmox/invoke/echo'", "{method: 'POST', body: '{}'}", 404},       // not a call
      {"'/__pelmox/answer/no-such-token'", "{headers: {'X-Pelmox-Invoke': '1'}}", 404},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe(c.url, c.init), Json::array({c.status, policy})) << c.url << " " << c.init;
  }
  // A view that is none of our windows loads our page: no channel takes its call, it has no
  // handler, and its raw-byte call is refused, with the policy.
  EXPECT_EQ(run("return await call('call_from_foreign_view')"), Json::array({false, "undefined", 403, policy}));
  EXPECT_EQ(run("return await call('ticks')"), 0);
}

TEST_F(FrameworkChannel, OnlyInvokePostsFromTheOwnPageReachTheHandler) {
  run(R"(
    const bytes = {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'};
    await fetch('/__pelmox/invoke/tick');                                          // a GET
    await fetch('/__pelmox/invoke/tick', {method: 'POST', body: '{}'});            // no invoke header
    await fetch('/__pelmox/invoke/tick', {method: 'POST', headers: {'X-Pelmox-Invoke': '2'}});
    await fetch('/__pelmox/invoke/tick', {method: 'GET', headers: bytes});          // a GET with the marks
    await fetch('/__pelmox/invoke/tick', {method: 'POST', body: '{}',               // JSON on the scheme
        headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/json'}});
    const img = new Image(); img.src = '/__pelmox/invoke/tick';
    await new Promise(r => { img.onerror = img.onload = r; });
    return null;
  )");
  EXPECT_EQ(run("return await call('ticks')"), 0);
  EXPECT_EQ(run("const r = await fetch('/__pelmox/invoke/tick'); return r.status"), 404);
  // The handler exists only in the channel's own world, not for the page's scripts.
  EXPECT_EQ(run("return typeof window.webkit?.messageHandlers?.pelmox"), "undefined");
  run("return await call('tick')");
  run("return await call('tick', new Uint8Array([1]))");
  EXPECT_EQ(run("return await call('ticks')"), 2);
}

TEST(FrameworkFrames, FramesThatAreNotOurOwnPageCannotCall) {
  // Without the policy, so the frames' scripts run: each frame runs a probe that tries every
  // road to "tick" and reports what it saw (its own document's channel event, its parent's,
  // the handler itself, a raw-byte call).
  Xvfb x;
  ASSERT_TRUE(x.running());
  GuiProgram host({.binary = FRAMEWORK_HOST_BIN, .args = {"--no-policy"}, .display = x.display()});
  ASSERT_TRUE(host.wait_for_page("main")) << host.stderr_text();
  LoopbackCanary elsewhere;
  Json reports = host.value("main", R"(
    window.frameReports = [];
    addEventListener('message', e => frameReports.push(e.data));
    const add = (set) => { const f = document.createElement('iframe'); set(f); document.body.append(f); };
    const probe = '<script src="pelmox://localhost/assets/frame.js"></script>';
    add(f => { f.sandbox = 'allow-scripts'; f.src = '/frame.html#sandboxed'; });
    add(f => { f.sandbox = 'allow-scripts'; f.srcdoc = probe; });
    add(f => { f.src = 'data:text/html,' + encodeURIComponent(probe); });
    add(f => { f.src = ')" + elsewhere.url() +
                                        R"('; });
    add(f => { f.src = '/frame.html#same-origin'; });
    const start = Date.now();
    while (frameReports.length < 2 && Date.now() - start < 10000) await new Promise(r => setTimeout(r, 50));
    await new Promise(r => setTimeout(r, 1000));
    return frameReports.sort((a, b) => a.frame < b.frame ? -1 : 1);
  )");
  // The sandboxed frame of our own page runs its probe and is refused on every road; the
  // srcdoc and data: frames and the other origin never get to run (nor to call); the frame of
  // our own origin is our own page and reaches the command through its parent's channel and
  // the scheme: the control that shows the probe can call.
  EXPECT_EQ(reports, Json::parse(R"([
    {"frame":"#same-origin","report":{"origin":"pelmox://localhost","own":false,"parent":true,"handler":"undefined",
                                      "post":200}},
    {"frame":"#sandboxed","report":{"origin":"null","own":false,"parent":"denied","handler":"undefined",
                                    "post":"failed"}}
  ])"));
  EXPECT_EQ(host.value("main", "return await call('ticks')"), 2);
  EXPECT_EQ(elsewhere.hits(), 0);
}

TEST_F(FrameworkChannel, SynchronousCommandAnswersWhileAnAsynchronousOneIsBlocked) {
  Json result = run(R"(
    let blockedDone = false;
    const blocked = call('block').then(v => { blockedDone = true; return v; });
    const echoed = await call('echo', {x: 1});
    const stillBlocked = !blockedDone;
    await call('release');
    return {echoed, stillBlocked, blocked: await blocked};
  )");
  EXPECT_EQ(result, Json::parse(R"({"echoed":{"x":1},"stillBlocked":true,"blocked":"released"})"));
}

TEST_F(FrameworkChannel, AnswerForAPageThatIsGoneIsDroppedSafely) {
  // A call still running while its page reloads, and another while its window is destroyed.
  ASSERT_EQ(run("return await call('open_window', {label: 'second'})"), true);
  ASSERT_TRUE(host_->wait_for_page("second"));
  run("call('block'); return null", "second");
  run("window.oldPage = true; call('block'); await new Promise(r => setTimeout(r, 100)); location.reload(); return "
      "null");
  ASSERT_TRUE(host_->wait_until("main", "return document.readyState === 'complete' && !window.oldPage"));
  run("return await call('destroy_window', {label: 'second'})");
  run("return await call('release')");
  EXPECT_EQ(run("return await call('echo', {still: 'alive'})"), Json::parse(R"({"still":"alive"})"));
}

TEST_F(FrameworkChannel, AThousandConcurrentCallsAreEachAnsweredOnceWithTheirOwnAnswer) {
  // Half echo their index (each answer must come back to its own call), half count how often
  // the handler ran (none lost or doubled on the way in).
  Json result = run(R"(
    const n = 1000;
    const answers = await Promise.all(Array.from({length: n}, (_, i) => i % 2 ? call('tick') : call('echo', {i})));
    let misplaced = 0;
    answers.forEach((answer, i) => { if (i % 2 ? answer !== null : answer?.i !== i) ++misplaced; });
    return {answers: answers.length, misplaced, ticks: await call('ticks')};
  )");
  EXPECT_EQ(result, Json::parse(R"({"answers":1000,"misplaced":0,"ticks":500})"));
}

TEST_F(FrameworkChannel, TwoAsynchronousCallsRunConcurrently) {
  // Each "rendezvous" answers only while another one is inside too (or fails after 5 s).
  EXPECT_EQ(run("return await Promise.all([call('rendezvous'), call('rendezvous')])"), Json::parse(R"(["met","met"])"));
}

TEST_F(FrameworkChannel, EventsReachBothWindowsAndStopAfterUnlistenAndReload) {
  ASSERT_EQ(run("return await call('open_window', {label: 'second'})"), true);
  ASSERT_TRUE(host_->wait_for_page("second"));
  const std::string listen =
      "window.ids = [await call('plugin:event|listen', {event: 'studio-news'})]; return window.ids[0]";
  Json main_id = run(listen);
  Json second_id = run(listen, "second");
  ASSERT_TRUE(main_id.is_number() && second_id.is_number());

  const std::string payload = R"({"text":"q\"</script>\u2028😀","n":1})";
  run("await call('emit', {event: 'studio-news', payload: " + payload + "}); return null");
  run("await call('emit', {event: 'other-news', payload: 1}); return null");
  const std::string got_one = "return window.__received.length === 1";
  ASSERT_TRUE(host_->wait_until("main", got_one));
  ASSERT_TRUE(host_->wait_until("second", got_one));
  Json message = run("return window.__received[0]", "second");
  EXPECT_EQ(message["event"], "studio-news");
  EXPECT_EQ(message["id"], second_id);
  EXPECT_EQ(Json::parse(message["payload"].get<std::string>()), Json::parse(payload));

  // Unlisten in main; reload second (its listener goes with the old page).
  run("await call('plugin:event|unlisten', {event: 'studio-news', eventId: window.ids[0]}); return null");
  run("location.reload(); return null", "second");
  ASSERT_TRUE(
      host_->wait_until("second", "return document.readyState === 'complete' && window.__received.length === 0"));
  run("await call('emit', {event: 'studio-news', payload: 2}); return null");
  // A fresh listener proves delivery still works after the emit above was dropped.
  run("await call('plugin:event|listen', {event: 'late'}); await call('emit', {event: 'late', payload: 3}); return "
      "null",
      "second");
  ASSERT_TRUE(host_->wait_until("second", "return window.__received.length === 1"));
  EXPECT_EQ(run("return window.__received.map(m => m.event)", "second"), Json::parse(R"(["late"])"));
  EXPECT_EQ(run("return window.__received.length"), 1);
}

TEST_F(FrameworkChannel, PageCannotLeaveTheOriginOrOpenViews) {
  LoopbackCanary elsewhere;  // a page that answers: only the policy keeps the view from it
  run("window.marker = 42; return null");
  Json opened = run(R"(
    const w = window.open('pelmox://localhost/index.html');
    location.href = ')" +
                    elsewhere.url() + R"(';
    await new Promise(r => setTimeout(r, 500));
    location.href = 'file:///etc/hostname';
    await new Promise(r => setTimeout(r, 300));
    return w === null;
  )");
  EXPECT_EQ(opened, true);
  EXPECT_EQ(run("return [location.href, window.marker]"), Json::parse(R"(["pelmox://localhost/index.html",42])"));
  EXPECT_EQ(host_->request(Json{{"op", "windows"}})["value"].size(), 1u);
  EXPECT_EQ(elsewhere.hits(), 0);
}

TEST_F(FrameworkChannel, DestroyingMainEndsTheLoopWithStatusZero) {
  ASSERT_EQ(run("return await call('open_window', {label: 'second'})"), true);
  ASSERT_TRUE(host_->wait_for_page("second"));
  host_->close_window("main");
  auto status = host_->wait_exit(20s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << host_->stderr_text();
  EXPECT_NE(host_->stdout_text().find("destroyed second"), std::string::npos);
}

std::string xprop_theme(const std::string& display, std::uint64_t xid) {
  return shell_output("DISPLAY=" + display + " xprop -id " + std::to_string(xid) + " _GTK_THEME_VARIANT 2>&1");
}

TEST_F(FrameworkChannel, WindowReportsItsMonitorAndCarriesTheThemeVariant) {
  Json dark = run("return await call('window_facts', {dark: true})");
  EXPECT_EQ(dark["monitor"], Json::parse("[0,0,1280,1024,1.0]"));
  ASSERT_TRUE(dark["xid"].is_number_unsigned());
  EXPECT_NE(xprop_theme(x_.display(), dark["xid"]).find("\"dark\""), std::string::npos);
  run("return await call('window_facts', {dark: false})");
  EXPECT_EQ(xprop_theme(x_.display(), dark["xid"]).find("\"dark\""), std::string::npos);
}

TEST(FrameworkStart, SetupFailureEndsWith101AndTheHookText) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  GuiProgram host({.binary = FRAMEWORK_HOST_BIN,
                   .display = x.display(),
                   .driver = false,
                   .environment = {{"FRAMEWORK_HOST_FAIL_SETUP", "boom"}}});
  auto status = host.wait_exit(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 101);
  EXPECT_NE(host.stderr_text().find("Failed to setup app: error encountered during setup hook: boom\n"),
            std::string::npos)
      << host.stderr_text();
}

}  // namespace
