/*
 * Runs the "path" plugin: dispatch matches the operation name, an operation helper reads its
 * arguments and returns a Result<std::string>, and answer turns that into one response. The
 * standard folders' environment and the working directory come from the two injected functions and
 * are fetched again on each call that needs them, never cached. The one-argument constructor
 * connects them to the environment for the identifier and to the process's current directory. An
 * unknown operation gets no response and is reported as NotHandled.
 */
#include "operations/path_plugin.hpp"

#include <boost/json/value.hpp>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "access/args.hpp"
#include "support/lexical_path.hpp"

namespace orvel::operations {
namespace {

namespace path = support::path;
using support::Result;

// A failed result becomes an error response with its message unchanged; a success is sent as a
// JSON string.
access::Response answer(const Result<std::string>& result) {
  if (!result) return access::error_message(result.message());
  return access::ok_json(boost::json::string_view(*result));
}

// Reads `directory` before `path`, so a bad `directory` is the error reported when both are wrong,
// and the environment is fetched only once both arguments have been read.
Result<std::string> resolve_directory_op(const access::Args& args,
                                         const PathPlugin::EnvironmentSource& environment) {
  auto directory = args.required<Directory>("directory");
  if (!directory) return std::move(directory).error();
  auto more = args.optional<std::string>("path");
  if (!more) return std::move(more).error();
  auto folder = resolve_directory(*directory, environment());
  // A folder that cannot be resolved is returned as is, and `path` is then ignored.
  if (!folder) return folder;
  // An absolute `path` replaces the folder, as in every other append.
  if (*more && !(*more)->empty()) return path::append(*folder, **more);
  // A missing or empty `path` answers with the folder itself.
  return folder;
}

// The working directory is read only after `paths` has been read, so an argument error never
// touches the file system.
Result<std::string> resolve_op(const access::Args& args,
                               const PathPlugin::WorkingDirectory& working_directory) {
  auto elements = args.required<std::vector<std::string>>("paths");
  if (!elements) return std::move(elements).error();
  auto cwd = working_directory();
  // A failed read, such as "failed to read current dir: ...", becomes the answer.
  if (!cwd) return cwd;
  return path::resolve(*cwd, *elements);
}

// Uses no working directory or environment; the answer depends only on the elements.
Result<std::string> join_op(const access::Args& args) {
  auto elements = args.required<std::vector<std::string>>("paths");
  if (!elements) return std::move(elements).error();
  return path::join(*elements);
}

// Operations that read one `path` argument.
template <typename Fn>
Result<std::string> on_path(const access::Args& args, Fn fn) {
  // `fn` is called only when `path` is present, so each operation passed in sees only valid text.
  auto text = args.required<std::string>("path");
  if (!text) return std::move(text).error();
  return fn(*text);
}

// An absent `ext` becomes nullopt, but an empty `ext` is still passed as an empty view, unlike the
// empty `path` that resolve_directory_op skips.
Result<std::string> basename_op(const access::Args& args) {
  auto text = args.required<std::string>("path");
  if (!text) return std::move(text).error();
  auto ext = args.optional<std::string>("ext");
  if (!ext) return std::move(ext).error();
  return path::basename(*text, *ext ? std::optional<std::string_view>(**ext) : std::nullopt);
}

}  // namespace

// Uses the error_code overload of current_path, so a failure becomes an error result instead of a
// thrown exception.
support::Result<std::string> current_working_directory() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (error) return support::make_error("failed to read current dir: " + error.message());
  return cwd.string();
}

// The identifier is captured by value, so the lambda keeps its own copy after the argument is
// gone.
PathPlugin::PathPlugin(std::string identifier)
    : PathPlugin([identifier] { return current_directory_environment(identifier); },
                 &current_working_directory) {}

access::Dispatch PathPlugin::dispatch(access::Invocation& invocation) {
  const std::string& op = invocation.request.operation;
  const access::Args args(invocation.request);
  access::Response response;
  if (op == "resolve_directory") {
    response = answer(resolve_directory_op(args, environment_));
  } else if (op == "resolve") {
    response = answer(resolve_op(args, working_directory_));
  } else if (op == "normalize") {
    response = answer(on_path(
        args, [](const std::string& p) -> Result<std::string> { return path::normalize(p); }));
  } else if (op == "join") {
    response = answer(join_op(args));
  } else if (op == "dirname") {
    response = answer(on_path(args, [](const std::string& p) { return path::dirname(p); }));
  } else if (op == "extname") {
    response = answer(on_path(args, [](const std::string& p) { return path::extname(p); }));
  } else if (op == "basename") {
    response = answer(basename_op(args));
  } else if (op == "is_absolute") {
    // Answers a JSON boolean instead of a string, so it bypasses answer.
    auto text = args.required<std::string>("path");
    response =
        text ? access::ok_json(path::is_absolute(*text)) : access::error_message(text.message());
  } else {
    // Returns before the responder is used, so no response is sent for this call.
    return access::Dispatch::NotHandled;
  }
  // Every handled branch reaches this point with its response set, so each handled call answers
  // exactly once.
  invocation.responder.respond(std::move(response));
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
