#include "dictation/RecentTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentTexts, KeepsTheLastTenNewestFirstWithoutRepeatsOrBlanks)
{
    RecentTexts recent;
    for (int i = 1; i <= 12; ++i) {
        recent.add(QString::number(i));
        recent.add(QString::number(i));  // the same text delivered again
        recent.add(QStringLiteral("  \n"));
    }
    QStringList expected;
    for (int i = 12; i >= 3; --i)
        expected << QString::number(i);
    EXPECT_EQ(recent.texts(), expected);

    recent.add(QStringLiteral("5"));  // an older text delivered again comes to the top
    EXPECT_EQ(recent.texts().first(), "5");
    EXPECT_EQ(recent.texts().count("5"), 1);
    EXPECT_EQ(recent.texts().size(), RecentTexts::capacity);
}

TEST(RecentTexts, LabelsAreOneLineOfAtMostFiftyCharacters)
{
    const QString fifty(50, QChar(u'a'));
    const QString smile = QString::fromUtf8("😀");  // two UTF-16 units
    const struct {
        QString text;
        QString label;
    } cases[] = {
        {QStringLiteral("Kurz"), QStringLiteral("Kurz")},
        {QStringLiteral("Zeile eins\nZeile\tzwei  "), QStringLiteral("Zeile eins Zeile zwei")},
        {fifty, fifty},
        {fifty + QStringLiteral("b"), QString(49, QChar(u'a')) + QChar(0x2026)},
        // The cut would fall inside the emoji: it goes whole.
        {QString(48, QChar(u'a')) + smile + QStringLiteral("bc"), QString(48, QChar(u'a')) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RecentTexts::label(c.text), c.label);
        EXPECT_LE(RecentTexts::label(c.text).size(), RecentTexts::labelLength);
    }
}

} // namespace
