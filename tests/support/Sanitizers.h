#pragma once

// PLATTERLY_ASAN is defined when AddressSanitizer is built in (gcc or clang): its quarantine
// keeps freed memory resident and its processes start slowly, which some tests allow for.
#if defined(__SANITIZE_ADDRESS__)
#define PLATTERLY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATTERLY_ASAN 1
#endif
#endif
