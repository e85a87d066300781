#pragma once
// The C++20 coroutine library names (std::coroutine_traits, std::coroutine_handle,
// std::suspend_always, std::suspend_never), whichever standard library the build uses.
// Include this instead of <coroutine>.
//
// libc++ before 14 (the one the web toolchain ships) has no <coroutine>, only the
// std::experimental types. Its compiler speaks C++20 coroutines, looks the names up in std,
// and refuses a mix of std and std::experimental, so the experimental header cannot simply
// be re-exported: the few types are defined here in std, on the compiler's own builtins, with
// the standard's interface. This is the only place that adds names to std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace engine::compat_detail {
template <class R, class = void>
struct PromiseTypeOf {};
template <class R>
struct PromiseTypeOf<R, std::void_t<typename R::promise_type>> {
  using promise_type = typename R::promise_type;
};
}  // namespace engine::compat_detail

namespace std {  // NOLINT(cert-dcl58-cpp): see above

template <class R, class... Args>
struct coroutine_traits : engine::compat_detail::PromiseTypeOf<R> {};

template <class Promise = void>
class coroutine_handle;

template <>
class coroutine_handle<void> {
 public:
  constexpr coroutine_handle() noexcept = default;
  constexpr coroutine_handle(nullptr_t) noexcept {}
  coroutine_handle& operator=(nullptr_t) noexcept {
    frame_ = nullptr;
    return *this;
  }
  constexpr void* address() const noexcept { return frame_; }
  static constexpr coroutine_handle from_address(void* frame) noexcept {
    coroutine_handle h;
    h.frame_ = frame;
    return h;
  }
  constexpr explicit operator bool() const noexcept { return frame_ != nullptr; }
  bool done() const { return __builtin_coro_done(frame_); }
  void operator()() const { resume(); }
  void resume() const { __builtin_coro_resume(frame_); }
  void destroy() const { __builtin_coro_destroy(frame_); }

 private:
  void* frame_ = nullptr;
};

template <class Promise>
class coroutine_handle {
 public:
  constexpr coroutine_handle() noexcept = default;
  constexpr coroutine_handle(nullptr_t) noexcept {}
  coroutine_handle& operator=(nullptr_t) noexcept {
    frame_ = nullptr;
    return *this;
  }
  static coroutine_handle from_promise(Promise& promise) {
    coroutine_handle h;
    h.frame_ = __builtin_coro_promise(std::addressof(promise), alignof(Promise), true);
    return h;
  }
  static constexpr coroutine_handle from_address(void* frame) noexcept {
    coroutine_handle h;
    h.frame_ = frame;
    return h;
  }
  constexpr operator coroutine_handle<>() const noexcept { return coroutine_handle<>::from_address(frame_); }
  constexpr void* address() const noexcept { return frame_; }
  constexpr explicit operator bool() const noexcept { return frame_ != nullptr; }
  bool done() const { return __builtin_coro_done(frame_); }
  void operator()() const { resume(); }
  void resume() const { __builtin_coro_resume(frame_); }
  void destroy() const { __builtin_coro_destroy(frame_); }
  Promise& promise() const {
    return *static_cast<Promise*>(__builtin_coro_promise(frame_, alignof(Promise), false));
  }

 private:
  void* frame_ = nullptr;
};

constexpr bool operator==(coroutine_handle<> a, coroutine_handle<> b) noexcept {
  return a.address() == b.address();
}
constexpr strong_ordering operator<=>(coroutine_handle<> a, coroutine_handle<> b) noexcept {
  // std::less orders unrelated pointers too (this library has no compare_three_way).
  if (a.address() == b.address()) return strong_ordering::equal;
  return less<void*>()(a.address(), b.address()) ? strong_ordering::less : strong_ordering::greater;
}

struct suspend_never {
  constexpr bool await_ready() const noexcept { return true; }
  constexpr void await_suspend(coroutine_handle<>) const noexcept {}
  constexpr void await_resume() const noexcept {}
};

struct suspend_always {
  constexpr bool await_ready() const noexcept { return false; }
  constexpr void await_suspend(coroutine_handle<>) const noexcept {}
  constexpr void await_resume() const noexcept {}
};

}  // namespace std
#endif
