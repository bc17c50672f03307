#include "main/startup.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.hpp"
#include "main/page_bridge.hpp"

namespace orvel::main {

namespace {

constexpr int kFatalStatus = 101;

// Unbuffered, so that it is out before a quick exit.
void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

int fatal(std::string_view prefix, std::string_view description) {
  std::string line(prefix);
  line.append(description);
  line += '\n';
  write_stderr(line);
  return kFatalStatus;
}

// A context builder that failed ends the process here, on its own thread:
// nothing else of the program runs after it.
[[noreturn]] void context_panicked() {
  write_stderr("the generated Tarvik `Context` panicked during creation\n");
  std::_Exit(kFatalStatus);
}

struct ContextJob {
  const ContextBuilder* build = nullptr;
  std::optional<GeneratedContext> context;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  (void)::pthread_setname_np(::pthread_self(), kContextThreadName);
  try {
    auto context = (*job->build)();
    if (!context) {
      // A compiled-in value or pattern that did not parse comes with its
      // fixed line; any other failure is said here.
      const std::string& what = context.message();
      write_stderr(what.starts_with(config::kParseFailureLine)
                       ? what + "\n"
                       : "the generated context could not be built: " + what + "\n");
      context_panicked();
    }
    job->context.emplace(std::move(context).value());
  } catch (...) {
    context_panicked();
  }
  return nullptr;
}

// The compiled-in context, with the page files of a folder frontend (none
// when the frontend is the hosted application's address).
support::Result<GeneratedContext> compiled_in_context() {
  return config::build_context(config::frontend_assets());
}

}  // namespace

support::Result<GeneratedContext> create_context(const ContextBuilder& build,
                                                 const ThreadOps& threads) {
  ContextJob job;
  job.build = &build;

  pthread_attr_t attr;
  int error = ::pthread_attr_init(&attr);
  if (error == 0) error = ::pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread{};
  if (error == 0) error = threads.create(&thread, &attr, context_thread, &job);
  ::pthread_attr_destroy(&attr);
  if (error != 0)
    return support::make_error(std::string("unable to create thread with 8MiB stack: ") +
                               std::strerror(error));

  // The main thread waits: the two never run program code at once.
  error = threads.join(thread, nullptr);
  if (error != 0)
    return support::make_error(std::string("failed to join thread: ") + std::strerror(error));
  if (!job.context) context_panicked();  // cannot happen: the thread exits on failure
  return std::move(*job.context);
}

int run_program(ProgramParts parts) {
  // 1. The builder, with this run's invoke key.
  auto builder = Builder::create(parts.entropy ? parts.entropy : EntropySource(system_entropy));
  if (!builder) return fatal("", builder.message());

  // 2. The setup hook.
  builder->set_setup(parts.setup ? std::move(parts.setup) : make_setup_hook());
  builder->set_backend_factory(parts.make_backend ? std::move(parts.make_backend)
                                                  : BackendFactory(shell::make_backend));
  if (parts.configure) parts.configure(*builder);

  // 3. The generated context, on its own thread.
  auto context = create_context(
      parts.build_context ? parts.build_context : ContextBuilder(compiled_in_context),
      parts.threads);
  if (!context) return fatal("", context.message());

  // 4. Run.
  const RunOutcome outcome = builder->run(std::move(*context));
  switch (outcome.kind) {
    case RunOutcome::Kind::Ok:
      return 0;
    case RunOutcome::Kind::SetupFailed:
      return fatal("Failed to setup app: ", outcome.description);
    case RunOutcome::Kind::RunFailed:
      return fatal("error while running Orvel: ", outcome.description);
  }
  return kFatalStatus;
}

support::Result<void> start_until_setup(Builder& builder, GeneratedContext context) {
  connect_page_bridge(builder);
  auto hooked = std::make_shared<bool>(false);
  builder.set_setup([hooked, hook = make_setup_hook()](shell::App& app) {
    auto result = hook(app);
    *hooked = static_cast<bool>(result);
    app.backend().quit();
    return result;
  });
  const RunOutcome outcome = builder.run(std::move(context));
  if (outcome.kind != RunOutcome::Kind::Ok || !*hooked) {
    return support::make_error("start-up failed: " + outcome.description);
  }
  return support::success();
}

int run_program() {
  ProgramParts parts;
  parts.configure = connect_page_bridge;
  return run_program(std::move(parts));
}

}  // namespace orvel::main
