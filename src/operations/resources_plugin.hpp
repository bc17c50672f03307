// Plugin "resources": the page lets go of a resource it holds.
#pragma once

#include <string_view>

#include "access/plugin.hpp"
#include "operations/resource_table.hpp"

namespace orvel::operations {

class ResourcesPlugin final : public access::Plugin {
 public:
  explicit ResourcesPlugin(ResourceTables& tables = ResourceTables::global()) : tables_(tables) {}

  std::string_view name() const override { return "resources"; }
  // Main thread, no lock held. Synchronous. "close"
  // removes the id from the calling web view's table, else its window's,
  // else the application's.
  access::Dispatch dispatch(access::Invocation& invocation) override;

 private:
  ResourceTables& tables_;
};

}  // namespace orvel::operations
