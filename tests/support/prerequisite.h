// Tests that need something of the machine (Xvfb, libtiff's tools, a private mount namespace)
// skip themselves where it is missing, saying so; under CI (CI=1 or CI=true), which installs
// every prerequisite, a missing one fails the test instead, so that nothing passes by
// skipping there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace test_support {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    if (ci == nullptr) return false;
    const std::string_view value = ci;
    return !value.empty() && value != "0" && value != "false";
}

inline ::testing::TestPartResult::Type missing_prerequisite() {
    return under_ci() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

} // namespace test_support

// In a test body or SetUp: when PRESENT is false, skips the test (or fails it under CI) with
// the message streamed after it, e.g. REQUIRE_PREREQUISITE(have_xvfb()) << "no Xvfb";
#define REQUIRE_PREREQUISITE(present)                                                              \
    if (present) {                                                                                 \
    } else                                                                                         \
        return ::testing::internal::AssertHelper(                                                  \
                   ::test_support::missing_prerequisite(), __FILE__, __LINE__,                     \
                   ::test_support::under_ci() ? "a prerequisite is missing under CI"               \
                                              : "skipped") = ::testing::Message()
