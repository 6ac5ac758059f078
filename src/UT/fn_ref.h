// A non-owning reference to a callable, for the visitors of the database
// walks: cheaper than std::function and never allocates. The callable must
// outlive the call it is passed to.
#pragma once

#include <type_traits>
#include <utility>

template <class Sig>
class UTfn_ref;

template <class R, class... Args>
class UTfn_ref<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UTfn_ref>>>
  UTfn_ref(F&& f) noexcept  // NOLINT: implicit by design
      : obj_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* o, Args... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...);
        }) {}
  R operator()(Args... a) const { return call_(obj_, std::forward<Args>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, Args...);
};
