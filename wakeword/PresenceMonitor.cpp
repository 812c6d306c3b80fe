#include "wakeword/PresenceMonitor.h"

#include "platform/Clock.h"
#include "platform/IdleTimeSource.h"
#include "platform/ScreenLockSource.h"

#include <QPointer>

QString PresenceMonitor::rawValue(State state)
{
    switch (state) {
    case State::present:
        return QStringLiteral("present");
    case State::idle:
        return QStringLiteral("idle");
    case State::locked:
        return QStringLiteral("locked");
    }
    return {};
}

PresenceMonitor::PresenceMonitor(ScreenLockSource& screenLock, IdleTimeSource& idleTime, Clock& clock, QObject* parent)
    : QObject(parent)
    , screenLock_(screenLock)
    , idleTime_(idleTime)
    , clock_(clock)
{
}

PresenceMonitor::~PresenceMonitor() { stop(); }

void PresenceMonitor::startLockObservers()
{
    observingLock_ = true;
    screenLock_.start([self = QPointer<PresenceMonitor>(this)](bool locked) {
        if (!self)
            return;
        self->isScreenLocked_ = locked;
        self->evaluate(true);
    });
}

void PresenceMonitor::startPolling()
{
    pollTimer_ = clock_.createTimer();
    pollTimer_->start(kPollInterval, true, [self = QPointer<PresenceMonitor>(this)] {
        if (self)
            self->evaluate(false);
    });
}

void PresenceMonitor::evaluate(bool force)
{
    State next = State::present;
    if (isScreenLocked_)
        next = State::locked;
    else if (idleTimeoutMinutes_ > 0 && idleTimeoutMinutes_ * 60.0 <= idleTime_.secondsSinceLastInput())
        next = State::idle;
    if (!force && next == state_)
        return;
    state_ = next;
    emit stateChanged(next);
    if (onStateChange_)
        onStateChange_(next);
}

void PresenceMonitor::stop()
{
    pollTimer_.reset();
    if (observingLock_) {
        screenLock_.stop();
        observingLock_ = false;
    }
}
