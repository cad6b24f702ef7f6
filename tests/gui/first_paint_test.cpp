// The real window's first paint: the main window's frame shows in the stored theme as soon as
// the page paints, before its script has run, and the script then takes that very markup over.
// Between a look 50 ms after the first paint and one a second later, with the scanner's data
// arrived in between, nothing but the places the data fills may differ. Motion is off (the
// desktop's reduced-motion setting), so the looks compare places, not timing.
// All along, the web-font service never answers (its requests go to a proxy that takes the
// connection and says nothing, as a network that drops them would): the window must not wait
// for it.
#include "platform/unique_fd.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using pelmox::test::GuiProgram;
using pelmox::test::GuiProgramOptions;
using pelmox::test::shell_output;
using pelmox::test::write_file;
using pelmox::test::Xvfb;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDarkBackground = 0x151517;   // the dark theme's window background
constexpr std::uint32_t kLightBackground = 0xe9e8e3;  // the light one, also the window's own

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  double share_of(std::uint32_t colour) const {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) n += p == colour;
    return pixels.empty() ? 0 : static_cast<double>(n) / static_cast<double>(pixels.size());
  }
};

// Two colours that differ only by the smoothing of a repainted edge (a unit or two per channel).
bool alike(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int ca = static_cast<int>((a >> shift) & 0xff), cb = static_cast<int>((b >> shift) & 0xff);
    if (ca - cb > 4 || cb - ca > 4) return false;
  }
  return true;
}

// XDestroyImage is a macro: it needs a function of its own to serve as a deleter.
struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// Reads a window's pixels from the test's X server (the Studio draws without compositing, so
// the server holds them). A window that is not mapped yet gives nothing.
class WindowCamera {
 public:
  explicit WindowCamera(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~WindowCamera() {
    if (display_) XCloseDisplay(display_);
  }
  WindowCamera(const WindowCamera&) = delete;
  WindowCamera& operator=(const WindowCamera&) = delete;

  bool open() const { return display_ != nullptr; }

  std::optional<Picture> take(unsigned long window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return {};
    std::unique_ptr<XImage, ImageFree> image(
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
    if (!image || image->bits_per_pixel != 32) return {};
    Picture picture{image->width, image->height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x) picture.pixels.push_back(row[x] & 0xffffff);
    }
    return picture;
  }

 private:
  Display* display_;
};

// The window "Pelmox" on the display, once it is mapped (0 until then).
unsigned long studio_window(const Xvfb& x) {
  std::string id =
      shell_output("DISPLAY=" + x.display() + " xdotool search --onlyvisible --name '^Pelmox$' 2>/dev/null | head -1");
  return id.empty() ? 0 : std::stoul(id);
}

// A proxy on loopback that never answers: the kernel completes every connection into the
// listening socket's queue, and nothing ever reads from it.
class SilentProxy {
 public:
  SilentProxy() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (!socket_ || ::bind(socket_.get(), generic, length) != 0 || ::listen(socket_.get(), 64) != 0 ||
        ::getsockname(socket_.get(), generic, &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }

  bool listening() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pelmox::platform::UniqueFd socket_;
  int port_ = 0;
};

// HTTPS goes through the silent proxy (the web-font service's requests; the scanner is plain
// HTTP on loopback and stays direct).
GuiProgramOptions studio_options(const Xvfb& x, const pelmox::testing::FixtureProject& project,
                                 const std::filesystem::path& home, const SilentProxy& proxy) {
  return {.binary = PELMOX_STUDIO_BIN,
          .display = x.display(),
          .home = home,
          .environment = {{"TESSIVORK_ROOT", project.root().string()},
                          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                          {"https_proxy", proxy.url()}}};
}

class FirstPaint : public pelmox::test::StudioTest {};

TEST_F(FirstPaint, TheFrameShowsInTheStoredThemeBeforeTheScriptAndStaysPutWhenTheDataArrives) {
  project.start_and_wait();
  ASSERT_EQ(project.client().post_with_session("/preview/items/1/show").status / 100, 2);

  SilentProxy proxy;
  ASSERT_TRUE(proxy.listening());
  WindowCamera camera(x.display());
  ASSERT_TRUE(camera.open());
  write_file(home.path() / ".config/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n");
  {
    // A first run leaves the user's choices behind: the dark theme, the wizard done.
    GuiProgram first(studio_options(x, project, home.path(), proxy));
    ASSERT_TRUE(first.wait_for_page("main")) << first.stderr_text();
    first.value("main",
                "localStorage.setItem('pelmox.theme', 'dark'); localStorage.setItem('pelmox.onboarding_done', '1'); "
                "return true;");
    first.close_window("main");
    ASSERT_TRUE(first.wait_exit(30s).has_value());
  }

  GuiProgram studio(studio_options(x, project, home.path(), proxy));
  // Watch the window from the moment it maps until the page paints anything at all: the window
  // shows its own light background (or nothing) until then. That very first paint is dark.
  const auto deadline = Clock::now() + 60s;
  unsigned long window = 0;
  while (!(window = studio_window(x)) && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_NE(window, 0u) << studio.stderr_text();
  auto blank = [](const Picture& p) {
    return p.share_of(kLightBackground) > 0.99 || p.share_of(0x000000) > 0.99 || p.share_of(0xffffff) > 0.99;
  };
  std::optional<Picture> look;
  while (Clock::now() < deadline) {
    look = camera.take(window);
    if (look && !blank(*look)) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(look && !blank(*look)) << "the page never painted";
  EXPECT_GT(look->share_of(kDarkBackground), 0.25) << "the first paint is not in the stored dark theme";
  const auto first_paint = Clock::now();

  // From the first paint on, nothing of the light theme shows.
  std::optional<Picture> early;
  std::optional<Picture> later;
  while (Clock::now() < first_paint + 1s) {
    auto frame = camera.take(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->share_of(kLightBackground), 0.0);
    if (!early && Clock::now() >= first_paint + 50ms) early = frame;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(early);

  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  EXPECT_EQ(studio.value("main", "return matchMedia('(prefers-reduced-motion: reduce)').matches"), true);
  ASSERT_TRUE(studio.wait_until("main", "return document.querySelector('.handslot.live b')?.textContent === 'Кружка'"))
      << studio.value("main", "return document.querySelector('.console')?.textContent");
  // The page holds the data before the window shows it: on a busy machine the paint follows
  // the page's change a while later. The data did arrive somewhere: the two looks differ.
  ASSERT_TRUE(pelmox::testing::wait_until(
      [&] {
        later = camera.take(window);
        return later && later->pixels != early->pixels;
      },
      30s))
      << "the data's paint never reached the window";
  ASSERT_EQ(later->width, early->width);
  ASSERT_EQ(later->height, early->height);

  // React took the markup over instead of drawing its own: the separators that only the
  // build's markup holds between neighbouring texts are still in the frame.
  EXPECT_EQ(studio.value("main", R"(
      const walker = document.createTreeWalker(document.querySelector('footer.console'), NodeFilter.SHOW_COMMENT);
      return walker.nextNode() !== null;)"),
            true);
  EXPECT_EQ(studio.value("main", "return document.documentElement.dataset.theme"), "dark");
  // The font service's sheet is still on its way (or never came): the fallback fonts show.
  EXPECT_EQ(studio.value("main", "const l = document.getElementById('web-fonts'); return [l.media, l.sheet === null]"),
            json::array({"print", true}));

  // Where the data lands: the open tab's content, and the console's inside (the hand slot
  // grows or shrinks with what it holds); the header and the console's frame stay as they were.
  json boxes = studio.value("main", R"(
      const inside = (s) => {
        const e = document.querySelector(s), r = e.getBoundingClientRect(), c = getComputedStyle(e);
        const [top, right, bottom, left] = ['Top', 'Right', 'Bottom', 'Left'].map(
            (side) => parseFloat(c['padding' + side]) + parseFloat(c['border' + side + 'Width']));
        return [Math.floor(r.x + left), Math.floor(r.y + top), Math.ceil(r.width - left - right),
                Math.ceil(r.height - top - bottom)];
      };
      const r = document.querySelector('.body').getBoundingClientRect();
      return [[Math.floor(r.x), Math.floor(r.y), Math.ceil(r.width) + 1, Math.ceil(r.height) + 1],
              inside('footer.console')];)");
  ASSERT_TRUE(boxes.is_array() && boxes.size() == 2) << boxes;
  std::vector<Box> data;
  for (const auto& b : boxes) data.push_back({b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()});

  int differing = 0;
  std::string where;
  for (int py = 0; py < early->height; ++py) {
    for (int px = 0; px < early->width; ++px) {
      if (alike(early->at(px, py), later->at(px, py))) continue;
      bool inside = false;
      for (const Box& box : data) inside = inside || box.holds(px, py);
      if (inside) continue;
      if (differing++ < 5) {
        char colours[40];
        std::snprintf(colours, sizeof colours, " %06x→%06x", early->at(px, py), later->at(px, py));
        where += " (" + std::to_string(px) + "," + std::to_string(py) + colours + ")";
      }
    }
  }
  EXPECT_EQ(differing, 0) << "pixels outside the data's places changed, e.g." << where;
}

}  // namespace
