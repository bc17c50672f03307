// The orvel program itself, started as a process on the test's X server:
// what a user sees of it from outside (its window icon) and how its run
// ends when its only window is closed.
#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool) would clash with its names.
#include <gdk/gdkx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/icon.hpp"
#include "harness.hpp"

namespace orvel::e2e {
namespace {

// The orvel program as a child process; ended at the latest with the test.
class ProgramProcess {
 public:
  ProgramProcess() {
    const std::string path = std::string(ORVEL_BINARY_DIR) + "/src/orvel";
    const gchar* argv[] = {path.c_str(), nullptr};
    GError* error = nullptr;
    process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (process_ == nullptr) {
      ADD_FAILURE() << "cannot start " << path << ": " << (error ? error->message : "?");
      if (error) g_error_free(error);
      return;
    }
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &exited_);
  }
  ~ProgramProcess() {
    if (process_ == nullptr) return;
    if (!exited_) {
      g_subprocess_force_exit(process_);
      spin_until([&] { return exited_; }, 5s);
    }
    g_object_unref(process_);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  explicit operator bool() const { return process_ != nullptr; }
  std::string pid() const { return g_subprocess_get_identifier(process_); }

  // The exit status once the process has ended by itself within `timeout`.
  std::optional<int> wait_for_exit(Millis timeout) {
    if (!spin_until([&] { return exited_; }, timeout)) return std::nullopt;
    if (!g_subprocess_get_if_exited(process_)) return -1;
    return g_subprocess_get_exit_status(process_);
  }

 private:
  GSubprocess* process_ = nullptr;
  bool exited_ = false;
};

// The program's visible window, found by its process id.
std::optional<unsigned long> program_window(Harness& harness, const ProgramProcess& program) {
  auto found = harness.xdotool({"search", "--sync", "--onlyvisible", "--pid", program.pid()}, 60s);
  if (!found || found->empty()) return std::nullopt;
  return std::stoul(found->substr(0, found->find('\n')));
}

// _NET_WM_ICON of a window: width, height, then one ARGB value per pixel.
std::vector<std::uint32_t> net_wm_icon(unsigned long xid) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
  std::vector<std::uint32_t> values;
  if (window == nullptr) return values;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_ICON"),
                       gdk_atom_intern_static_string("CARDINAL"), 0, 1 << 16, FALSE, &type, &format,
                       &length, &data) &&
      format == 32) {
    // Format-32 data comes as C longs.
    const auto* longs = reinterpret_cast<const long*>(data);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length) / sizeof(long); ++i) {
      values.push_back(static_cast<std::uint32_t>(longs[i]));
    }
  }
  g_free(data);
  g_object_unref(window);
  return values;
}

TEST(ProgramProcess, ItsWindowCarriesTheIconAndClosingItEndsTheRunWithStatusZero) {
  Harness harness;
  ProgramProcess program;
  ASSERT_TRUE(program);
  const auto window = program_window(harness, program);
  ASSERT_TRUE(window);

  // The baked 32 x 32 icon, pixel for pixel.
  const config::Image icon = config::default_window_icon();
  const std::vector<std::uint32_t> shown = net_wm_icon(*window);
  ASSERT_EQ(shown.size(), 2u + 32u * 32u);
  EXPECT_EQ(shown[0], 32u);
  EXPECT_EQ(shown[1], 32u);
  for (std::size_t i : {std::size_t{0}, std::size_t{16 * 32 + 16}, std::size_t{1023}}) {
    const std::uint8_t* p = &icon.rgba[i * 4];
    const std::uint32_t argb = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                               (std::uint32_t{p[1]} << 8) | p[2];
    EXPECT_EQ(shown[2 + i], argb) << "pixel " << i;
  }

  // Close Window (Ctrl+W) on the only window: the program ends, as after Quit.
  ASSERT_TRUE(harness.xdotool({"windowfocus", "--sync", std::to_string(*window)}));
  ASSERT_TRUE(harness.xdotool({"key", "--clearmodifiers", "ctrl+w"}));
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status) << "the program still runs without a window";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace orvel::e2e
