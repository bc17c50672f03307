// Start-up and run: builder, setup hook, generated context, event loop.
// Every failure on this path is fatal: a fixed message on standard error
// and exit status 101.
#pragma once

#include <pthread.h>

#include <functional>

#include "main/builder.hpp"
#include "main/setup.hpp"
#include "shell/backend.hpp"
#include "support/result.hpp"

namespace orvel::main {

using ContextBuilder = std::function<support::Result<GeneratedContext>()>;

// The name of the context-creation thread, cut to the 15 bytes that a Linux
// thread name holds ("generated tarvik context creation").
inline constexpr char kContextThreadName[] = "generated tarvi";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The thread primitives start-up uses; replaceable so that their failures
// can be exercised.
struct ThreadOps {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create =
      ::pthread_create;
  std::function<int(pthread_t, void**)> join = ::pthread_join;
};

// Everything run_program depends on. An empty field takes the program's own
// part: the backend the build chose, the compiled-in context, getentropy, pthreads and
// the program's setup hook.
struct ProgramParts {
  BackendFactory make_backend;
  ContextBuilder build_context;
  EntropySource entropy;
  ThreadOps threads;
  SetupHook setup;
  // Runs on the builder once it exists, before the context is built: the
  // place to wire the bridge in (on_app_created, webview_options).
  std::function<void(Builder&)> configure;
};

// The program's main body over the given parts. Returns the exit status:
// 0 when the event loop ended normally, 101 after a fatal start-up error
// (the message is on standard error then). A failed window creation or setup
// hook ("Failed to setup app: ...") exits with 101 like every other fatal
// start-up error. A context builder that fails or
// throws ends the process from the context-creation thread with status 101
// and never returns here.
int run_program(ProgramParts parts);

// The program itself, over the backend the build chose.
int run_program();

// The program's start-up in this process, for callers that drive the event
// loop themselves (end-to-end tests, benchmarks): connects the page bridge
// and the program's setup hook to `builder`, runs it over `context` and
// stops the loop once the hook has run, leaving the app and its windows up.
// The error says what failed. Main thread.
support::Result<void> start_until_setup(Builder& builder, GeneratedContext context);

// Produces the generated context on its own thread (8 MiB stack, named
// kContextThreadName) and waits for it. The error is the fatal message.
support::Result<GeneratedContext> create_context(const ContextBuilder& build,
                                                 const ThreadOps& threads = {});

}  // namespace orvel::main
