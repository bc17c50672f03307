// Plugin "__TARVIK_CHANNEL__": the page fetches queued channel bodies.
#pragma once

#include <string_view>

#include "access/plugin.hpp"
#include "bridge/channel.hpp"

namespace orvel::operations {

class ChannelPlugin final : public access::Plugin {
 public:
  explicit ChannelPlugin(bridge::ChannelDataQueue& queue = bridge::ChannelDataQueue::global())
      : queue_(queue) {}

  std::string_view name() const override { return "__TARVIK_CHANNEL__"; }
  // Synchronous: answers inside the call.
  access::Dispatch dispatch(access::Invocation& invocation) override;

 private:
  bridge::ChannelDataQueue& queue_;
};

}  // namespace orvel::operations
