// Plugin "image": images the page creates from RGBA bytes, held in the
// calling web view's resource table.
#pragma once

#include <string_view>

#include "access/plugin.hpp"
#include "operations/resource_table.hpp"

namespace orvel::operations {

class ImagePlugin final : public access::Plugin {
 public:
  explicit ImagePlugin(ResourceTables& tables = ResourceTables::global()) : tables_(tables) {}

  std::string_view name() const override { return "image"; }
  // Main thread, no lock held. Synchronous: answers
  // inside the call.
  access::Dispatch dispatch(access::Invocation& invocation) override;

 private:
  ResourceTables& tables_;
};

}  // namespace orvel::operations
