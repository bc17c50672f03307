/*
 * Creates plugins that answer NotHandled to every operation under a given name.
 * register_placeholder_plugins adds one for each built-in name the registry lacks, so the real
 * plugins must be registered before it runs.
 */
#include "operations/placeholders.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orvel::operations {
namespace {

class PlaceholderPlugin final : public access::Plugin {
 public:
  explicit PlaceholderPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  access::Dispatch dispatch(access::Invocation&) override { return access::Dispatch::NotHandled; }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<access::Plugin> make_placeholder_plugin(std::string_view name) {
  return std::make_unique<PlaceholderPlugin>(name);
}

void register_placeholder_plugins(access::PluginRegistry& registry) {
  // The registered names are read once; the built-in list repeats no name, so additions made in
  // the loop never need rechecking.
  const std::vector<std::string> present = registry.names();
  for (std::string_view name : kBuiltinPluginNames) {
    if (std::find(present.begin(), present.end(), name) != present.end()) continue;
    registry.add(std::make_unique<PlaceholderPlugin>(name));
  }
}

}  // namespace orvel::operations
