#pragma once

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

// Mixed into a fixture: fails the test when anything it logged holds the
// secret's marker (every test key starts with "sk-").
class SecretNeverLogged {
protected:
    void expectNoSecretLogged() const
    {
        const QStringList leaked = log_.matching(QStringLiteral("sk-"));
        EXPECT_TRUE(leaked.isEmpty()) << "a key reached the log: " << leaked.join('\n').toStdString();
    }

private:
    LogCapture log_;
};
