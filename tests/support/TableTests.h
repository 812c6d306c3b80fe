#pragma once

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Names parameterised cases after their `name` field, with anything that is not
// a letter or digit turned into '_' as GoogleTest requires.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    }
};

// A stored or published value against the expected one: numbers compared as
// doubles, everything else by its text.
inline void expectSameValue(const QVariant& actual, const QVariant& expected, const std::string& what)
{
    if (expected.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble()) << what;
    else
        EXPECT_EQ(actual.toString(), expected.toString()) << what;
}
