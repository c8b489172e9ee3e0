#pragma once

#include <QTest>
#include <gtest/gtest.h>

// Waits for a condition while the event loop runs, failing the test at the deadline. QTest's
// QTRY_ macros only log outside a QTest run and return: under GoogleTest they never fail.
#define TRY_VERIFY_WITH_TIMEOUT(condition, ms)                                                     \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, ms)) << #condition
#define TRY_VERIFY(condition) TRY_VERIFY_WITH_TIMEOUT(condition, 5000)
#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, ms)                                             \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, ms));            \
        ASSERT_EQ(actual, expected);                                                               \
    } while (false)
#define TRY_COMPARE(actual, expected) TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
