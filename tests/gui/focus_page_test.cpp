// Where the keyboard focus goes in the real program, with real keys from the X server: a key
// whose own task disables it keeps the focus while the task runs, so a second Enter pressed
// during a slow scanner start reaches nothing (had the focus moved on, it would press the
// wizard's forward key); and a control that goes while the window has no focus hands the focus
// on once the window gets it back, instead of leaving it on the page's body.
#include "platform/unique_fd.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"
#include "support/x_keyboard.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using pelmox::platform::UniqueFd;
using pelmox::test::click_script;
using pelmox::test::GuiProgram;
using pelmox::test::kReturn;
using pelmox::test::read_file;
using pelmox::test::shell_output;
using pelmox::test::write_file;
using pelmox::test::XKeyboard;
using namespace std::chrono_literals;

// Holds the Studio's scanner starts in their first step, the settings read, until released:
// the settings template the read opens first becomes a FIFO that the gate keeps open for
// reading and writing, so a reader opens it at once and then waits for bytes. Releasing puts
// the template back as a file (later starts read it as ever) and hands a reader that waits on
// the FIFO the same bytes, followed by the end of the file.
class StartGate {
 public:
  explicit StartGate(std::filesystem::path template_file)
      : template_(std::move(template_file)), text_(read_file(template_)) {
    std::filesystem::remove(template_);
    if (::mkfifo(template_.c_str(), 0600) == 0) fifo_.reset(::open(template_.c_str(), O_RDWR | O_CLOEXEC));
  }
  ~StartGate() { release(); }
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  bool holding() const { return fifo_.valid(); }

  void release() {
    if (!fifo_) return;
    const std::filesystem::path file = template_.string() + ".back";
    write_file(file, text_);
    std::filesystem::rename(file, template_);
    // Less than a pipe's buffer: the write never waits.
    EXPECT_EQ(::write(fifo_.get(), text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
    fifo_.reset();
  }

 private:
  std::filesystem::path template_;
  std::string text_;
  UniqueFd fifo_;
};

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A window of another X client, mapped: what the X focus goes to when the user turns to another
// program. Closing the connection destroys it.
class OtherWindow {
 public:
  explicit OtherWindow(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(d, window_, StructureNotifyMask);
    XMapWindow(d, window_);
    XEvent event;
    do XWindowEvent(d, window_, StructureNotifyMask, &event);
    while (event.type != MapNotify);
  }

  bool mapped() const { return window_ != 0; }
  std::string id() const { return std::to_string(window_); }

 private:
  std::unique_ptr<Display, DisplayClose> display_;
  Window window_ = 0;
};

// Page scripts. The wizard's start key, the current step key's name, and what has the focus.
const std::string kStartKey =
    "const key = [...document.querySelectorAll('.ob-vf-acts button')]"
    ".find((b) => b.textContent.trim() === 'Запустить сканер');";
const std::string kCurrentStep =
    "const step = document.querySelector('nav.ob-steps [aria-current=\"step\"]')?.getAttribute('aria-label');";
const std::string kFocus = R"(
  const now = document.activeElement;
  const focus = {
    body: now === null || now === document.body,
    text: now?.textContent.trim() ?? null,
    title: now?.getAttribute('title') ?? null,
    aria_disabled: now?.getAttribute('aria-disabled') ?? null,
    disabled: now?.disabled ?? null,
    window_focused: document.hasFocus(),
  };)";
// Presses the wizard's step key of the camera step.
const std::string kGoToCameraStep = "document.querySelector('nav.ob-steps').children[2].click();";
const std::string kNextFrame = "await new Promise(requestAnimationFrame);";

class FocusPage : public pelmox::test::StudioTest {
 protected:
  // xdotool on the test's display, given up after ten seconds; its output, trimmed.
  std::string xdotool(const std::string& args) const {
    std::string out = shell_output("DISPLAY=" + x.display() + " timeout 10 xdotool " + args + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  // The X id of the Studio's main window.
  std::string studio_window() const {
    const std::string window = xdotool("search --onlyvisible --name '^Pelmox$'");
    EXPECT_EQ(window.find('\n'), std::string::npos) << "more than one window named Pelmox: " << window;
    return window;
  }
  // Gives the X focus to the Studio's main window: the page has the keyboard at once, without
  // a click or a Tab to put the toolkit's focus on its view first.
  void enter_page(GuiProgram& studio) const {
    xdotool("windowfocus --sync " + studio_window());
    ASSERT_TRUE(studio.wait_until("main", "return document.hasFocus()"));
  }
  // Stops the scanner once it answers (the Studio starts it at launch) and waits until the page
  // shows it stopped: `start_key` is a page script declaring `key`, the start key shown then.
  void stop_scanner(GuiProgram& studio, const std::string& start_key) const {
    ASSERT_TRUE(project.wait_healthy(30s)) << studio.stderr_text();
    ASSERT_EQ(studio.invoke("main", "stop_backend"), json::parse(R"({"ok":true,"value":null})"));
    ASSERT_TRUE(studio.wait_until("main", start_key + "return key?.disabled === false", 30s));
  }
};

// While the scanner start runs (held at the gate), the key that started it keeps the focus as a
// disabled key, and the second Enter, pressed as a user who is not sure the first one took
// would, reaches nothing: the wizard stays on the camera step. Once the scanner starts and the
// key goes, the focus goes to another key, not to the body.
TEST_F(FocusPage, ASecondEnterDuringTheWizardsScannerStartReachesNothing) {
  XKeyboard keyboard(x.display());
  ASSERT_TRUE(keyboard.connected());
  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  // A fresh profile shows the wizard once the first status has come.
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('nav.ob-steps') !== null"))
      << studio.stderr_text();
  ASSERT_NO_FATAL_FAILURE(enter_page(studio));
  // What the presses reach: the keys clicked (an Enter on a key clicks it) and the Enters done.
  ASSERT_EQ(studio.value("main", R"(
      window.__clicked = [];
      window.__enterUps = 0;
      document.addEventListener('click', (e) => window.__clicked.push(e.target.closest('button')?.textContent.trim() ?? e.target.tagName), true);
      document.addEventListener('keyup', (e) => { if (e.key === 'Enter') window.__enterUps++; }, true);
      return true;)"),
            true);

  for (const auto gap : {400ms, 250ms}) {
    SCOPED_TRACE("Enter twice, " + std::to_string(gap.count()) + " ms apart");
    // Each row starts on the camera step with the scanner stopped (the Studio starts it at launch,
    // the row before started it again).
    ASSERT_TRUE(studio.wait_until("main", kGoToCameraStep + kCurrentStep + "return step === '03 камера';"));
    ASSERT_NO_FATAL_FAILURE(stop_scanner(studio, kStartKey));

    StartGate gate(project.root() / "backend" / ".env.example");
    ASSERT_TRUE(gate.holding());
    ASSERT_EQ(studio.value("main", kStartKey + R"(
        key.focus();
        window.__clicked = [];
        window.__enterUps = 0;
        return document.activeElement === key;)"),
              true);

    keyboard.tap({kReturn});
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(studio.wait_until(
        "main",
        kStartKey + "return key !== undefined && (key.disabled || key.getAttribute('aria-disabled') === 'true')"))
        << "the first Enter did not start the scanner";
    std::this_thread::sleep_until(first + gap);
    keyboard.tap({kReturn});
    ASSERT_TRUE(studio.wait_until("main", "return window.__enterUps === 2"));

    const json held = studio.value("main", kNextFrame + kCurrentStep + kFocus + R"(
        return {step, focus, clicked: window.__clicked};)");
    SCOPED_TRACE("while the start runs: " + held.dump());
    EXPECT_EQ(held["step"], "03 камера") << "the second Enter pressed another key";
    for (const json& clicked : held["clicked"]) EXPECT_EQ(clicked, "Запустить сканер");
    EXPECT_EQ(held["focus"]["text"], "Запустить сканер");
    EXPECT_EQ(held["focus"]["aria_disabled"], "true");
    EXPECT_EQ(held["focus"]["disabled"], false);

    gate.release();
    ASSERT_TRUE(studio.wait_until("main", kStartKey + "return key === undefined", 30s)) << studio.stderr_text();
    const json after = studio.value("main", kNextFrame + kCurrentStep + kFocus + "return {step, focus};");
    SCOPED_TRACE("once the scanner starts: " + after.dump());
    EXPECT_EQ(after["step"], "03 камера");
    EXPECT_EQ(after["focus"]["body"], false);
  }
}

// The console's start key has the focus when the user turns to another window; the scanner
// starts meanwhile and the key goes. When the user comes back, the focus is on the console's
// log strip that stood beside the key, so the keyboard still reaches the page.
TEST_F(FocusPage, AKeyThatGoesWhileTheWindowHasNoFocusHandsTheFocusOnWhenTheWindowReturns) {
  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  ASSERT_TRUE(studio.wait_until("main", click_script("пропустить"))) << studio.stderr_text();
  const std::string console_key =
      "const key = [...document.querySelectorAll('.console button')].find((b) => b.textContent.trim() === "
      "'Запустить');";
  ASSERT_NO_FATAL_FAILURE(stop_scanner(studio, console_key));
  ASSERT_NO_FATAL_FAILURE(enter_page(studio));
  ASSERT_EQ(studio.value("main", console_key + "key.focus(); return document.activeElement === key;"), true);

  OtherWindow other(x.display());
  ASSERT_TRUE(other.mapped());
  xdotool("windowfocus --sync " + other.id());
  ASSERT_TRUE(studio.wait_until("main", "return !document.hasFocus()"));

  EXPECT_EQ(studio.invoke("main", "start_backend"), json::parse(R"({"ok":true,"value":null})"));
  ASSERT_TRUE(studio.wait_until("main", console_key + "return key === undefined", 30s)) << studio.stderr_text();
  const json away = studio.value("main", kFocus + "return focus;");

  xdotool("windowfocus --sync " + studio_window());
  ASSERT_TRUE(studio.wait_until("main", "return document.hasFocus()"));
  const json back = studio.value("main", kNextFrame + kFocus + "return focus;");
  SCOPED_TRACE("back: " + back.dump() + "; while away: " + away.dump());
  EXPECT_EQ(back["body"], false);
  EXPECT_EQ(back["title"], "Открыть журнал");
}

}  // namespace
