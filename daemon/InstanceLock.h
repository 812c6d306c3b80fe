#pragma once

#include <QString>

// An exclusive lock (flock) on a file, held until destruction or the process
// ends: one daemon per state file, so a daemon still shutting down never
// overwrites the state of the one that follows it. The file records the
// holder's pid for the message a second daemon gives.
class InstanceLock {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False with a reason when another process holds the lock or the file cannot be opened.
    bool acquire(QString* error);
    const QString& path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};
