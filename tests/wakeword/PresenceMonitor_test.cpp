/*
 * Checks how PresenceMonitor sorts the user into present, idle or locked, using a fake screen lock
 * source, a fake idle time source and a fake clock, so each test controls every input and every
 * timer tick. The fixture records each state reported through the change callback, in order. A
 * parameter table covers the idle timeout boundary, timeouts that switch idleness off, and locking
 * taking precedence. The other tests cover repeated lock broadcasts, five-second polling that
 * reports only changes, unlocking after a long absence, and stopping twice.
 */
#include "wakeword/PresenceMonitor.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TableTests.h"
#include "tests/support/FakePresenceSources.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using State = PresenceMonitor::State;

namespace {

class PresenceMonitorTest : public ::testing::Test {
protected:
    PresenceMonitorTest()
    {
        // Keeps every report, duplicates included, so tests can compare the whole sequence.
        monitor.setOnStateChange([this](State state) { reports.push_back(state); });
    }
    void enable()
    {
        monitor.startLockObservers();
        monitor.startPolling();
        // Passing true makes evaluate report the current state even when nothing changed;
        // PresenceStateTest relies on this, since reports.back() needs a report even in cases with
        // no earlier broadcast.
        monitor.evaluate(true);
    }

    FakeScreenLockSource screenLock;
    FakeIdleTimeSource idleTime;
    FakeClock clock;
    PresenceMonitor monitor{screenLock, idleTime, clock};
    std::vector<State> reports;
};

struct StateCase {
    std::string name;
    double timeoutMinutes;
    double idleSeconds;
    bool locked;
    State expected;
    bool readsInputTime;
};

class PresenceStateTest : public PresenceMonitorTest, public ::testing::WithParamInterface<StateCase> {};

} // namespace

TEST_P(PresenceStateTest, Evaluates)
{
    const StateCase& c = GetParam();
    monitor.setIdleTimeoutMinutes(c.timeoutMinutes);
    idleTime.seconds = c.idleSeconds;
    monitor.startLockObservers();
    if (c.locked)
        screenLock.broadcast(true);
    // Only reads made by the evaluate call below are counted, so the readsInputTime column shows
    // whether idle time was consulted at all.
    idleTime.reads = 0;

    monitor.evaluate(true);

    EXPECT_EQ(monitor.state(), c.expected);
    EXPECT_EQ(reports.back(), c.expected);
    EXPECT_EQ(idleTime.reads > 0, c.readsInputTime);
}

// Idle starts at timeout times 60 seconds: with 5 minutes, 299.9 s is present and 300 s is idle. A
// timeout of 0 or below is never idle and never reads input time, and a locked screen wins without
// reading it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresenceStateTest,
    ::testing::Values(StateCase{"active_user", 5, 10, false, State::present, true},
                      StateCase{"just_under_the_timeout", 5, 299.9, false, State::present, true},
                      StateCase{"exactly_300_seconds", 5, 300, false, State::idle, true},
                      StateCase{"timeout_zero_never_idle", 0, 1e6, false, State::present, false},
                      StateCase{"negative_timeout_never_idle", -1, 1e6, false, State::present, false},
                      StateCase{"locked_wins_without_reading_input", 5, 1e6, true, State::locked, false},
                      StateCase{"locked_with_timeout_zero", 0, 0, true, State::locked, false}),
    CaseName{});

TEST_F(PresenceMonitorTest, LockIsReportedEvenWhenAlreadyLocked)
{
    enable();
    screenLock.broadcast(true);
    screenLock.broadcast(true);
    // Each lock broadcast produces a report, even when the state is already locked.
    EXPECT_EQ(reports, (std::vector<State>{State::present, State::locked, State::locked}));
}

TEST_F(PresenceMonitorTest, PollsReportOnlyChanges)
{
    enable();
    reports.clear();

    clock.advance(5s);
    clock.advance(5s);
    EXPECT_TRUE(reports.empty());

    idleTime.seconds = 400;
    // Polls fire on 5 s marks. After 10 s, 4999 ms leaves the next poll 1 ms away, so idle is
    // reported only once the next line reaches 15 s; the 20 s poll finds idle again and adds
    // nothing.
    clock.advance(4999ms);
    EXPECT_TRUE(reports.empty());
    clock.advance(1ms);
    clock.advance(5s);
    EXPECT_EQ(reports, std::vector<State>{State::idle});

    idleTime.seconds = 1;
    clock.advance(5s);
    EXPECT_EQ(reports, (std::vector<State>{State::idle, State::present}));
}

TEST_F(PresenceMonitorTest, UnlockAfterLongAbsenceMeasuresInputTime)
{
    enable();
    screenLock.broadcast(true);
    idleTime.seconds = 3600;  // no input while locked
    screenLock.broadcast(false);
    // Unlocking re-reads idle time, so an hour without input gives idle rather than present.
    EXPECT_EQ(monitor.state(), State::idle);
    EXPECT_FALSE(monitor.isScreenLocked());

    idleTime.seconds = 0;
    screenLock.broadcast(true);
    screenLock.broadcast(false);
    EXPECT_EQ(monitor.state(), State::present);
}

TEST_F(PresenceMonitorTest, StopTwiceIsHarmlessAndKeepsTheState)
{
    enable();
    screenLock.broadcast(true);
    reports.clear();

    monitor.stop();
    monitor.stop();

    // A second stop must not stop the lock source again.
    EXPECT_EQ(screenLock.stops, 1);
    EXPECT_FALSE(screenLock.isObserving());
    EXPECT_EQ(clock.activeTimers(), 0);
    // Stopping leaves the last state and the lock flag as they were.
    EXPECT_EQ(monitor.state(), State::locked);
    EXPECT_TRUE(monitor.isScreenLocked());
    clock.advance(60s);
    EXPECT_TRUE(reports.empty());

    // Enabled again it observes and polls anew.
    enable();
    EXPECT_TRUE(screenLock.isObserving());
    // Re-enabling starts exactly one poll timer.
    EXPECT_EQ(clock.activeTimers(), 1);
}

TEST(PresenceMonitorStateTest, RawValues)
{
    EXPECT_EQ(PresenceMonitor::rawValue(State::present), "present");
    EXPECT_EQ(PresenceMonitor::rawValue(State::idle), "idle");
    EXPECT_EQ(PresenceMonitor::rawValue(State::locked), "locked");
}
