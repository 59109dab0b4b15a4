#pragma once

// QTRY_VERIFY and QTRY_COMPARE for what must happen, waiting for as long as
// the suite may (Patience.h). The toolkit's own forms wait 5 s unless told
// otherwise, and after a timeout wait twice that again to tell whether more
// time would have helped, which would outlast the suite's limit here.

#include "Patience.h"

#include <QtTest>

#define AWAIT_VERIFY(expr)                                                                                             \
    do {                                                                                                               \
        (void)QTest::qWaitFor([&]() { return bool(expr); }, patience::ms());                                           \
        QVERIFY(expr);                                                                                                 \
    } while (false)

#define AWAIT_VERIFY2(expr, message)                                                                                   \
    do {                                                                                                               \
        (void)QTest::qWaitFor([&]() { return bool(expr); }, patience::ms());                                           \
        QVERIFY2(expr, message);                                                                                       \
    } while (false)

#define AWAIT_COMPARE(actual, expected)                                                                                \
    do {                                                                                                               \
        (void)QTest::qWaitFor([&]() { return (actual) == (expected); }, patience::ms());                               \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)
