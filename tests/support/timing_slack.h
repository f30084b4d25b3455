#pragma once

namespace belvane::test {

/// How many times the plain build's timing tolerance a test of real sound
/// allows. The sanitized build checks every memory access and runs a few
/// times slower, so what it does comes later; what is heard, in which order
/// and in which second, is judged the same.
#ifdef __SANITIZE_ADDRESS__
inline constexpr int kTimingSlack = 2;
#else
inline constexpr int kTimingSlack = 1;
#endif

}  // namespace belvane::test
