// Start-up: the builder, the context-creation thread, the run and its fatal
// paths. The fatal paths are checked on a real process (startup_fixture).
#include "main/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "config/icon.hpp"
#include "main/builder.hpp"
#include "menu_test_support.hpp"

// Declared here so that run_fixture can hand the test's own environment to posix_spawn.
extern char** environ;

namespace orvel {
namespace {

using main::RunOutcome;
using shell::headless::HeadlessBackend;

// ---- In process ------------------------------------------------------------------

main::GeneratedContext windows_context(std::initializer_list<const char*> labels) {
  // Creates one window definition per label, in the given order, and leaves every other field
  // default. Tests then change fields such as create on single entries.
  main::GeneratedContext context;
  for (const char* label : labels) {
    config::WindowDefinition definition;
    definition.label = label;
    context.config.app.windows.push_back(definition);
  }
  return context;
}

// A builder over a headless backend that stops as soon as it is idle.
struct HeadlessBuilder {
  // Set by the factory when run calls it, and null until then. The object itself is owned by
  // whoever receives the returned unique_ptr.
  HeadlessBackend* backend = nullptr;
  // Copied into each backend when it is created, so tests must set this before run. Later changes
  // reach the backend only through backend->failures().
  HeadlessBackend::Failures failures;
  main::Builder builder = main::Builder::create().value();

  HeadlessBuilder() {
    // The lambda captures this, so a HeadlessBuilder must not be copied or moved while its builder
    // can still call the factory.
    builder.set_backend_factory([this] {
      auto owned = std::make_unique<HeadlessBackend>();
      backend = owned.get();
      backend->set_application_name("orvel");
      // Quitting when idle lets run return once startup work is done instead of waiting for
      // events.
      backend->set_quit_when_idle(true);
      backend->failures() = failures;
      return std::unique_ptr<shell::Backend>(std::move(owned));
    });
  }
};

TEST(StartupBuilder, DrawsTheInvokeKeyFromTheEntropySource) {
  std::size_t asked = 0;
  // The fake source fills the bytes with 1, 2, 3, ... and records how many were requested.
  // Returning 0 means success; a nonzero errno value, as below, means failure.
  auto builder = main::Builder::create([&](std::span<std::uint8_t> bytes) {
    asked = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return 0;
  });
  ASSERT_TRUE(builder.ok());
  EXPECT_EQ(asked, 16u);
  EXPECT_EQ(builder->invoke_key_bytes()[0], 1);
  EXPECT_EQ(builder->invoke_key_bytes()[15], 16);
  EXPECT_EQ(builder->invoke_key(), bridge::InvokeKey::from_bytes(builder->invoke_key_bytes()));
  // Sixteen key bytes render as 20 characters of text.
  EXPECT_EQ(builder->invoke_key().text().size(), 20u);

  // An entropy error makes create fail, with a message that includes strerror of the returned
  // code.
  auto failing = main::Builder::create([](std::span<std::uint8_t>) { return ENOSYS; });
  ASSERT_FALSE(failing.ok());
  EXPECT_NE(failing.message().find(std::strerror(ENOSYS)), std::string::npos);

  // Two runs draw two different keys.
  EXPECT_NE(main::Builder::create()->invoke_key_bytes(),
            main::Builder::create()->invoke_key_bytes());
}

TEST(StartupBuilder, WindowsExistWhenTheSetupHookRunsOnce) {
  HeadlessBuilder h;
  int calls = 0;
  std::vector<std::string> seen;
  std::size_t menus_before_hook = 0;
  h.builder.set_setup([&](shell::App& app) {
    ++calls;
    for (const auto& view : app.webviews()) seen.push_back(view.label + "@" + view.window_label);
    // The expected count of 1 shows that the default menu bar is installed before the setup hook
    // runs.
    menus_before_hook = h.backend->menu_installs();
    return support::success();
  });
  auto context = windows_context({"main", "skipped", "extra"});
  // With create set to false, the second window is skipped, so only main and extra become
  // webviews, each in a window with the same label.
  context.config.app.windows[1].create = false;

  const RunOutcome outcome = h.builder.run(std::move(context));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::Ok) << outcome.description;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"main@main", "extra@extra"}));
  EXPECT_EQ(menus_before_hook, 1u);  // the default menu is in place already
}

TEST(StartupBuilder, TheContextsIconIsTheDefaultWindowIconBeforeAnyWindowExists) {
  HeadlessBuilder h;
  // Starts at 1 so the check fails if the callback never sees an icon. It is overwritten with the
  // window count only when an icon is already set.
  std::size_t windows_at_icon = 1;
  const std::uint8_t* icon_at_hook = nullptr;
  h.builder.on_app_created = [&](shell::App&) {
    if (h.backend->default_window_icon().rgba.data() != nullptr)
      windows_at_icon = h.backend->window_ids().size();
  };
  h.builder.set_setup([&](shell::App&) {
    icon_at_hook = h.backend->default_window_icon().rgba.data();
    return support::success();
  });
  auto context = windows_context({"main"});
  context.default_window_icon = config::default_window_icon();
  ASSERT_EQ(h.builder.run(std::move(context)).kind, RunOutcome::Kind::Ok);
  // A count of 0 means the icon reached the backend while no window existed, at the moment
  // on_app_created ran.
  EXPECT_EQ(windows_at_icon, 0u);
  // Compares buffer addresses, so the test passes only if the backend's icon shares the pixel
  // storage returned by config::default_window_icon().
  EXPECT_EQ(icon_at_hook, config::default_window_icon().rgba.data());
}

TEST(StartupBuilder, WebViewOptionsComeFromTheIntegrationHook) {
  HeadlessBuilder h;
  std::vector<std::string> created_with;
  h.builder.on_app_created = [&](shell::App& app) {
    // Reads the name the factory set, which shows this hook runs after the backend exists.
    created_with.push_back(app.backend().application_name());
  };
  // Called once per window definition. The url and scripts of the result reach the backend record.
  // The label is filled in from the definition, since this lambda never sets it.
  h.builder.webview_options = [](const config::WindowDefinition& definition) {
    shell::WebViewOptions options;
    options.url = "https://app.example/" + definition.label;
    options.scripts.push_back({"/* init */", true});
    return options;
  };
  ASSERT_EQ(h.builder.run(windows_context({"main"})).kind, RunOutcome::Kind::Ok);
  EXPECT_EQ(created_with, std::vector<std::string>{"orvel"});
  const auto view = h.builder.app()->webview_by_label("main");
  ASSERT_TRUE(view);
  const auto record = h.backend->webview_record(view->id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->options.url, "https://app.example/main");
  EXPECT_EQ(record->options.label, "main");
  ASSERT_EQ(record->options.scripts.size(), 1u);
}

TEST(StartupBuilder, AWindowThatCannotBeCreatedSkipsTheSetupHook) {
  HeadlessBuilder h;
  // Set before run so that the factory copies it into the backend. Window creation then fails, and
  // run stops before setup.
  h.failures.create_window = true;
  bool hook_ran = false;
  h.builder.set_setup([&](shell::App&) {
    hook_ran = true;
    return support::success();
  });
  const RunOutcome outcome = h.builder.run(windows_context({"main"}));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::SetupFailed);
  EXPECT_EQ(outcome.description, "create_window failed (headless backend)");
  EXPECT_FALSE(hook_ran);
}

TEST(StartupBuilder, AFailingSetupHookLeavesTheDefaultMenu) {
  HeadlessBuilder h;
  auto items = main::custom_items();
  // Gives the quick-find item a shortcut that the setup hook rejects. Setup then fails after the
  // default menu is already in place, and the description quotes the shortcut.
  items.quick_find.shortcut = "Cmd+F1";
  h.builder.set_setup(main::make_setup_hook(items));

  const RunOutcome outcome = h.builder.run(windows_context({"main"}));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::SetupFailed);
  EXPECT_NE(outcome.description.find("\"Cmd+F1\""), std::string::npos) << outcome.description;

  // Still one install: the failed hook did not replace the default menu bar.
  EXPECT_EQ(h.backend->menu_installs(), 1u);
  ASSERT_TRUE(h.backend->application_menu());
  EXPECT_EQ(testing::describe(*h.backend->application_menu()),
            testing::describe(main::default_menu_bar("orvel")));
  // No handler was registered: a custom item changes nothing.
  h.backend->activate_menu_item("quick_find");
  // Runs the queued callbacks. An empty list of evaluated scripts then shows that activating the
  // item reached no handler.
  h.backend->run_pending();
  EXPECT_TRUE(h.backend->evaluated_scripts().empty());
}

TEST(StartupBuilder, AMenuThatCannotBeInstalledFailsTheSetup) {
  HeadlessBuilder h;
  h.builder.set_setup([&](shell::App& app) {
    // Set on the live backend inside the hook, because the factory copied failures earlier. The
    // menu install in setup_app then fails.
    h.backend->failures().set_application_menu = true;
    return main::setup_app(app);
  });
  const RunOutcome outcome = h.builder.run(windows_context({"main"}));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::SetupFailed);
  EXPECT_EQ(outcome.description, "set_application_menu failed (headless backend)");
  // The app's own menu remains the default bar after the failed install.
  EXPECT_EQ(testing::describe(*h.builder.app()->menu()),
            testing::describe(main::default_menu_bar("orvel")));
}

TEST(StartupBuilder, ALoopThatCannotRunIsARunFailure) {
  HeadlessBuilder h;
  // Makes the event loop fail, which run reports as RunFailed rather than SetupFailed.
  h.failures.run = true;
  const RunOutcome outcome = h.builder.run(windows_context({"main"}));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::RunFailed);
  EXPECT_EQ(outcome.description, "run failed (headless backend)");
}

TEST(StartupContext, BuiltOnANamedThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack = 0;
  bool on_main = true;
  const pthread_t caller = pthread_self();
  // Records the thread name, the stack size from the thread's actual attributes, and whether it
  // runs on the caller's thread. It then returns a context so the test can check that the result
  // crosses back.
  auto context = main::create_context([&]() -> support::Result<main::GeneratedContext> {
    std::array<char, 32> buffer{};
    // Linux thread names hold at most 15 characters plus the terminator, so the 32-byte buffer is
    // large enough.
    pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
    name = buffer.data();
    pthread_attr_t attr;
    // pthread_getattr_np is a GNU extension. It reports the attributes of the running thread,
    // including the stack size set at creation.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    on_main = pthread_equal(caller, pthread_self()) != 0;
    return windows_context({"from-thread"});
  });
  ASSERT_TRUE(context.ok()) << context.message();
  EXPECT_EQ(context->config.app.windows.at(0).label, "from-thread");
  EXPECT_EQ(name, "generated tarvi");
  // 8 * 1024 * 1024 = 8388608 bytes, the 8MiB named in the thread-creation error message.
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_FALSE(on_main);
}

TEST(StartupContext, ThreadFailuresAreReportedWithTheSystemError) {
  // Always succeeds, so any failure below comes from the thread operations.
  const main::ContextBuilder build = [] {
    return support::Result<main::GeneratedContext>(main::GeneratedContext{});
  };
  main::ThreadOps no_thread;
  // Only create is replaced. It returns EAGAIN without starting a thread, and create_context must
  // report that code with strerror.
  no_thread.create = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
  };
  auto created = main::create_context(build, no_thread);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.message(),
            std::string("unable to create thread with 8MiB stack: ") + std::strerror(EAGAIN));

  main::ThreadOps no_join;
  // Still joins the real thread, so none is left running, then reports EDEADLK to exercise the
  // join error path.
  no_join.join = [](pthread_t thread, void** result) {
    pthread_join(thread, result);
    return EDEADLK;
  };
  auto joined = main::create_context(build, no_join);
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(joined.message(), std::string("failed to join thread: ") + std::strerror(EDEADLK));
}

// ---- On a real process -------------------------------------------------------------

struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  // Everything the child wrote to stdout and to stderr.
  std::string out, err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Retries reads interrupted by a signal. Stops at end of file (0) or on any other error,
    // keeping what was read so far.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

ProcessResult run_fixture(const std::string& mode) {
  // The build-directory macro must be a string literal, because it is joined with the path at
  // compile time.
  const std::string path = ORVEL_BINARY_DIR "/tests/startup_fixture";
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets the write ends as its stdout and stderr and closes its copies of the read ends.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // argv needs mutable char*, so the strings are copied into locals that outlive the spawn.
  std::string arg0 = path, arg1 = mode;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends before reading; an open writer in the parent would keep
  // read_all from ever seeing end of file.
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  // A failed spawn records a test failure and leaves status at -1. It also closes the read ends
  // that would otherwise be drained.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(spawned);
    close(out[0]);
    close(err[0]);
    return result;
  }
  // Both pipes stay small (a few lines), so reading one after the other
  // cannot block the child.
  result.out = read_all(out[0]);
  result.err = read_all(err[0]);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  // Waits for the child, retrying only when interrupted. A child killed by a signal leaves
  // result.status at -1.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}

TEST(StartupProcess, SuccessExitsWithZeroAndSaysNothing) {
  const auto r = run_fixture("success");
  EXPECT_EQ(r.status, 0);
  // The trailing fixture line appears only when control returns to the fixture. Its absence in the
  // later tests shows the process ended inside the call.
  EXPECT_EQ(r.err, "fixture: returned\n");
  EXPECT_EQ(r.out, "");
}

TEST(StartupProcess, FatalPathsPrintTheirMessageAndExit101) {
  struct Case {
    const char* mode;
    std::string err;
  };
  // Each fatal path prints its message, then the fixture line, and the process exits with 101, so
  // these paths return to the fixture before exiting.
  const Case cases[] = {
      {"entropy", std::string("failed to draw the invoke key from the entropy source: ") +
                      std::strerror(EIO) + "\nfixture: returned\n"},
      {"thread", std::string("unable to create thread with 8MiB stack: ") + std::strerror(EAGAIN) +
                     "\nfixture: returned\n"},
      {"join",
       std::string("failed to join thread: ") + std::strerror(ESRCH) + "\nfixture: returned\n"},
      {"window",
       "Failed to setup app: create_window failed (headless backend)\n"
       "fixture: returned\n"},
      {"setup",
       "Failed to setup app: invalid shortcut \"Cmd+Trash\": the key must be one letter, digit "
       "or \",\"\nfixture: returned\n"},
      {"run", "error while running Orvel: run failed (headless backend)\nfixture: returned\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto r = run_fixture(c.mode);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(StartupProcess, AContextBuilderThatThrowsEndsTheProcessAtOnce) {
  const auto r = run_fixture("throw");
  EXPECT_EQ(r.status, 101);
  // No fixture line follows: an exception from the context builder ends the process with 101
  // before control returns.
  EXPECT_EQ(r.err, "the generated Tarvik `Context` panicked during creation\n");
  EXPECT_EQ(r.out, "");
}

TEST(StartupProcess, AContextBuilderThatFailsEndsTheProcessAtOnce) {
  // A failure says what failed; one that carries the fixed parse-failure
  // line is written as it is.
  const struct {
    const char* mode;
    const char* first_line;
  } cases[] = {
      {"error", "the generated context could not be built: the embedded resource is missing\n"},
      {"parse-error", "called `Result::unwrap()` on an `Err` value: pattern did not compile\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto r = run_fixture(c.mode);
    EXPECT_EQ(r.status, 101);
    // The builder's error comes first, then the same panic line as for a throw. Again nothing
    // returns to the fixture.
    EXPECT_EQ(r.err, std::string(c.first_line) +
                         "the generated Tarvik `Context` panicked during creation\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace orvel
