// The whole host inside a benchmark process, as the program starts it: the
// real builder, page bridge and setup hook over the GTK backend, with the
// generated context built for a loopback page server run by the benchmark.
// start() runs start-up up to the end of the setup hook and hands the main
// loop back; the caller keeps iterating it (iterate_until). Main thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "bench_support.hpp"
#include "config/context.hpp"
#include "main/builder.hpp"
#include "main/startup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::bench {

class Host {
 public:
  std::optional<main::Builder> builder;

  bool start(const std::string& base_url, std::string& failure) {
    auto created = main::Builder::create();
    if (!created) {
      failure = created.message();
      return false;
    }
    builder.emplace(std::move(*created));
    builder->set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
    auto context =
        config::build_context(config::AssetTable{}, base_url, "example.orvel.app.desktop");
    if (!context) {
      failure = context.message();
      return false;
    }
    auto started = main::start_until_setup(*builder, std::move(*context));
    if (!started) failure = started.message();
    return static_cast<bool>(started);
  }

  shell::App& app() { return *builder->app(); }
};

}  // namespace orvel::bench
