/*
 * Stores shared services in slots by type index and remembers the order in which they were put, so
 * that Clear() can release them newest first.
 */
#include "engine/core/services.h"

#include <algorithm>
#include <atomic>

#include "engine/core/log.h"
#include "engine/core/type_name.h"

namespace engine {

namespace detail {
std::size_t NextServiceTypeIndex() {
  static std::atomic<std::size_t> next{0};
  return next++;
}
}  // namespace detail

void ServiceContext::Put(std::size_t index, std::shared_ptr<void> service) {
  if (index >= slots_.size()) slots_.resize(index + 1);
  // Removing the old entry keeps an index in order_ at most once; a replaced service counts as
  // newest, and a null one leaves no entry.
  std::erase(order_, index);
  // Released after the slot is updated, so that its destructor finds the context consistent.
  std::shared_ptr<void> previous = std::exchange(slots_[index], std::move(service));
  if (slots_[index]) order_.push_back(index);
  if (index < reported_.size()) reported_[index] = false;
  previous.reset();
}

void ServiceContext::Clear() {
  // Each service leaves its slot before its destructor runs. Testing order_ again also catches a
  // service put by such a destructor.
  while (!order_.empty()) {
    const std::size_t index = order_.back();
    order_.pop_back();
    std::shared_ptr<void> service = std::move(slots_[index]);
    service.reset();
  }
  slots_.clear();
  reported_.clear();
}

void ServiceContext::ReportMissing(std::size_t index, const std::type_info& type, std::string_view user) const {
  if (index >= reported_.size()) reported_.resize(index + 1, false);
  if (reported_[index]) return;
  reported_[index] = true;
  Log::Error(Str(user, ": this runtime has no ", DemangledName(type), " (the program sets it up at start)"));
}

}  // namespace engine
