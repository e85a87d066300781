/*
 * Finds or installs a runtime's PublisherKit, with DesktopPublisherKit as the fallback, and gives
 * tests a kit that counts Setup calls and can fail them.
 */
#include "engine/services/publisher_kit.h"

#include <stdexcept>

#include "runtime_service.h"

namespace engine::services {

void RecordingPublisherKit::Setup() {
  // Counted before the throw, so failed attempts show too; setUp_ changes only on success.
  ++setupCalls_;
  if (!failure_.empty()) throw std::runtime_error(failure_);
  setUp_ = true;
}

PublisherKit& PublisherKitService::Kit() {
  return detail::CurrentService<PublisherKit, DesktopPublisherKit>("PublisherKitService::Kit()");
}

PublisherKit& PublisherKitService::Kit(Runtime& runtime) {
  return detail::RuntimeService<PublisherKit, DesktopPublisherKit>(runtime, "PublisherKitService::Kit()");
}

void PublisherKitService::Install(Runtime& runtime, std::shared_ptr<PublisherKit> kit) {
  runtime.Services().Set<PublisherKit>(std::move(kit));
}

}  // namespace engine::services
