#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

// The child named `name` (its objectName) of a window or dialog, as a T. A
// missing one, or one of another type, fails the test where it is looked for
// rather than as a crash further on; the result is then null.
template <class T>
T* Field(const QObject& parent, const char* name) {
    T* field = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(field, nullptr) << name;
    return field;
}
