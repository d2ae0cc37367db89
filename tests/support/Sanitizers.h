#pragma once

// Whether the tests run under AddressSanitizer. Its allocator keeps freed memory in
// quarantine, so the resident size no longer says what the code holds, and every step
// takes several times longer than in a plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// How many times longer a bound on the window's pauses is under it.
inline constexpr int kSanitizerSlowdown = kUnderAddressSanitizer ? 3 : 1;
