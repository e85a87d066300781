#include "engine/services/publisher_kit.h"

#include <stdexcept>

namespace engine::services {

namespace {
std::shared_ptr<PublisherKit>& Installed() {
  static std::shared_ptr<PublisherKit> kit;
  return kit;
}
}  // namespace

void RecordingPublisherKit::Setup() {
  ++setupCalls_;
  if (!failure_.empty()) throw std::runtime_error(failure_);
  setUp_ = true;
}

PublisherKit& PublisherKitService::Kit() {
  auto& k = Installed();
  if (!k) k = std::make_shared<DesktopPublisherKit>();
  return *k;
}

void PublisherKitService::SetKit(std::shared_ptr<PublisherKit> kit) { Installed() = std::move(kit); }

void PublisherKitService::Reset() { Installed().reset(); }

}  // namespace engine::services
