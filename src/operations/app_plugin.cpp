/*
 * Answers the page's questions about the application: the name, version and identifier fixed when
 * the plugin is constructed from app_identity, plus the constant shell version, bundle type and
 * multi-window support, each sent back as a JSON success value.
 */
#include "operations/app_plugin.hpp"

#include <boost/json/value.hpp>

namespace orvel::operations {

namespace {
// The shell version the page sees, and how this program is packaged.
constexpr std::string_view k_shell_version = "2.11.2";
constexpr std::string_view k_bundle_type = "app";
}  // namespace

// Each field falls back on its own: a record with a version but no product name yields the
// record's version together with the package's name.
AppIdentity app_identity(const config::GeneratedContext& context) {
  const auto& record = context.config;
  return AppIdentity{record.product_name.value_or(context.package.name),
                     record.version.value_or(context.package.version.to_string()),
                     record.identifier};
}

access::Dispatch AppPlugin::dispatch(access::Invocation& invocation) {
  const std::string& op = invocation.request.operation;
  boost::json::value result;
  if (op == "version") {
    result = identity_.version;
  } else if (op == "name") {
    result = identity_.name;
  } else if (op == "identifier") {
    result = identity_.identifier;
  } else if (op == "tarvik_version") {
    result = k_shell_version;
  } else if (op == "bundle_type") {
    result = k_bundle_type;
  } else if (op == "supports_multiple_windows") {
    result = true;
  } else {
    // Any other operation, the listener ones included, returns NotHandled without sending a
    // response.
    return access::Dispatch::NotHandled;
  }
  invocation.responder.respond(access::ok_json(result));
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
