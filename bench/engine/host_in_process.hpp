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
#include "main/page_bridge.hpp"
#include "main/setup.hpp"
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
    main::connect_page_bridge(*builder);
    auto hook = main::make_setup_hook();
    bool hooked = false;
    builder->set_setup([&hooked, hook](shell::App& app) {
      auto result = hook(app);
      hooked = static_cast<bool>(result);
      app.backend().quit();
      return result;
    });
    auto context =
        config::build_context(config::AssetTable{}, base_url, "example.orvel.app.desktop");
    if (!context) {
      failure = context.message();
      return false;
    }
    auto outcome = builder->run(std::move(*context));
    if (outcome.kind != main::RunOutcome::Kind::Ok || !hooked) {
      failure = "start-up failed: " + outcome.description;
      return false;
    }
    return true;
  }

  shell::App& app() { return *builder->app(); }
};

}  // namespace orvel::bench
