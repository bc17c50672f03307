// Plugin "app": what the page may ask about the application itself.
#pragma once

#include <string>
#include <string_view>

#include "access/plugin.hpp"
#include "config/context.hpp"

namespace orvel::operations {

// The application's name, version and bundle identifier, taken from the
// configuration at start-up.
struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

// The product name and version of the configuration record (the package's
// when the record leaves them out) and its bundle identifier.
AppIdentity app_identity(const config::GeneratedContext& context);

class AppPlugin final : public access::Plugin {
 public:
  explicit AppPlugin(AppIdentity identity) : identity_(std::move(identity)) {}

  std::string_view name() const override { return "app"; }
  // Main thread, no lock held. Synchronous. The listener
  // operations ("register_listener", "remove_listener") are not served here,
  // so the page gets the not-found answer for them.
  access::Dispatch dispatch(access::Invocation& invocation) override;

 private:
  AppIdentity identity_;
};

}  // namespace orvel::operations
