#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

// The descendant of parent with that object name; a test failure when there is none.
template <typename T>
T* findNamed(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
