// Plugin "path": lexical path operations and the user's standard folders.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "access/plugin.hpp"
#include "operations/directories.hpp"

namespace orvel::operations {

class PathPlugin final : public access::Plugin {
 public:
  // Reads the folders' environment at each call; the working directory for
  // "resolve" likewise (an error when it cannot be read).
  using EnvironmentSource = std::function<DirectoryEnvironment()>;
  using WorkingDirectory = std::function<support::Result<std::string>()>;

  explicit PathPlugin(std::string identifier);
  PathPlugin(EnvironmentSource environment, WorkingDirectory working_directory)
      : environment_(std::move(environment)), working_directory_(std::move(working_directory)) {}

  std::string_view name() const override { return "path"; }
  // Main thread, no lock held. Synchronous.
  access::Dispatch dispatch(access::Invocation& invocation) override;

 private:
  EnvironmentSource environment_;
  WorkingDirectory working_directory_;
};

// The process's current directory, or "failed to read current dir: {}".
support::Result<std::string> current_working_directory();

}  // namespace orvel::operations
