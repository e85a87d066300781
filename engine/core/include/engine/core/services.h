#pragma once
// The services of one runtime: long-lived objects of distinct types (the graphics device, the
// shell's store and clock, the liquid's registries and pass materials, device services) that
// the runtime owns or shares. They are torn down with the runtime, after its scenes, templates
// and frame systems, the last added first. Code that needs one asks the runtime it runs in;
// the game's static calls go through Runtime::Current(). Main thread only.
//
//   rt.Services().Set(std::move(device));                       // the program, at start-up
//   auto* device = rt.Services().Require<gfx::GraphicsDevice>("RivoSimulation 'Lake'");

#include <cstddef>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
/// A small dense number per service type, the same in every runtime of the process.
std::size_t NextServiceTypeIndex();
template <class T>
std::size_t ServiceTypeIndex() {
  static const std::size_t index = NextServiceTypeIndex();
  return index;
}
}  // namespace detail

class ServiceContext {
 public:
  ServiceContext() = default;
  ~ServiceContext() { Clear(); }
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  /// Makes service this runtime's T, replacing (and releasing) an earlier one; null removes it.
  template <class T>
  T* Set(std::shared_ptr<T> service) {
    T* raw = service.get();
    Put(detail::ServiceTypeIndex<T>(), std::shared_ptr<void>(std::move(service)));
    return raw;
  }
  template <class T>
  T* Set(std::unique_ptr<T> service) {
    return Set(std::shared_ptr<T>(std::move(service)));
  }
  /// Constructs this runtime's T in place (replacing an earlier one).
  template <class T, class... Args>
  T& Emplace(Args&&... args) {
    std::shared_ptr<T> service = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *service;
    Set(std::move(service));
    return ref;
  }
  /// This runtime's T, made with its default constructor on first use.
  template <class T>
  T& GetOrAdd() {
    if (T* t = Find<T>()) return *t;
    return Emplace<T>();
  }

  /// This runtime's T, or nullptr.
  template <class T>
  T* Find() const {
    const std::size_t i = detail::ServiceTypeIndex<T>();
    return i < slots_.size() ? static_cast<T*>(slots_[i].get()) : nullptr;
  }
  template <class T>
  std::shared_ptr<T> Shared() const {
    const std::size_t i = detail::ServiceTypeIndex<T>();
    return i < slots_.size() ? std::static_pointer_cast<T>(slots_[i]) : nullptr;
  }
  /// This runtime's T; when there is none, one error line names T and who asked (once per
  /// type and runtime, so a per-frame caller does not flood the log) and the result is null.
  template <class T>
  T* Require(std::string_view user) const {
    if (T* t = Find<T>()) return t;
    ReportMissing(detail::ServiceTypeIndex<T>(), typeid(T), user);
    return nullptr;
  }
  template <class T>
  bool Has() const {
    return Find<T>() != nullptr;
  }

  /// Releases every service, the last added first.
  void Clear();

 private:
  void Put(std::size_t index, std::shared_ptr<void> service);
  void ReportMissing(std::size_t index, const std::type_info& type, std::string_view user) const;

  std::vector<std::shared_ptr<void>> slots_;
  std::vector<std::size_t> order_;  // type indices in the order they were set
  mutable std::vector<bool> reported_;
};

}  // namespace engine
