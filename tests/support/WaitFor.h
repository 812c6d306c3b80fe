#pragma once

#include <QElapsedTimer>
#include <QTest>

// Runs the event loop until condition() holds or the time is up; gives the
// final value. Use as ASSERT_TRUE(waitFor([&] { ... })) — Qt's QTRY_ macros
// report nothing to GoogleTest.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(5);
    }
    return true;
}
