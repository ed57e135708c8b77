#pragma once
// Whether this build runs under a sanitizer, for the few places that must behave otherwise there (code the
// sanitizer cannot follow, figures it distorts).

#if defined(__has_feature)
#define HQ_SANITIZER_FEATURE(name) __has_feature(name)
#else
#define HQ_SANITIZER_FEATURE(name) 0
#endif

namespace engine {

#if defined(__SANITIZE_THREAD__) || HQ_SANITIZER_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || HQ_SANITIZER_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace engine

#undef HQ_SANITIZER_FEATURE
