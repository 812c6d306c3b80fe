#include "daemon/SpeechQueue.h"
#include "daemon/TextCut.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct SentenceCase {
    std::string name;
    QString text;
    qsizetype limit;
    QString expected;
};

void PrintTo(const SentenceCase& c, std::ostream* os) { *os << c.name; }

class SentenceCut : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(SentenceCut, SpokenTextEndsAtASentence)
{
    EXPECT_EQ(TextCut::atSentenceEnd(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SentenceCut, ::testing::Values(
    SentenceCase{"short enough", "Eins. Zwei.", 11, "Eins. Zwei."},
    SentenceCase{"at the last sentence end", "Eins eins. Zwei zwei! Drei drei drei.", 30, "Eins eins. Zwei zwei!"},
    SentenceCase{"a dot inside a word is no end", "Version 2.0 ist da und mehr Text folgt hier", 20, "Version 2.0 ist da"},
    SentenceCase{"no sentence end: at a blank", "eins zwei drei vier fünf sechs", 16, "eins zwei drei"},
    SentenceCase{"too early an end: at a blank", "Ja. eins zwei drei vier fünf sechs", 20, "Ja. eins zwei drei"},
    SentenceCase{"no blank: hard", QString(30, 'x'), 10, QString(10, 'x')},
    SentenceCase{"never half a surrogate pair", QString(9, 'x') + QString::fromUtf8("😀"), 10, QString(9, 'x')}),
    CaseName());

TEST(ByteCut, LongTextsAreCutAtACharacterAndMarked)
{
    EXPECT_EQ(TextCut::toBytes("kurz", 64), "kurz");
    const QString umlauts(100, QChar(0x00E4));  // two bytes each
    const QString cut = TextCut::toBytes(umlauts, 100);
    EXPECT_LE(cut.toUtf8().size(), 100);
    EXPECT_TRUE(cut.endsWith(" … [cut, 200 bytes in all]")) << cut.toStdString();
    EXPECT_TRUE(cut.chopped(QString(" … [cut, 200 bytes in all]").size()).count(QChar(0x00E4)) > 30);
    EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
}

// espeak-ng stand-in: records its input, then renders nothing for ever.
class SpeechQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.path() + "/bin");
        QFile program(dir.path() + "/bin/espeak-ng");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The text and its line end in one write: a stop right after it must not leave half a line.
        program.write(("#!/bin/sh\nprintf '%s\\n' \"$(cat)\" >> '" + dir.path() + "/spoken'\nexec sleep 600\n").toLocal8Bit());
        program.close();
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", (dir.path() + "/bin:").toLocal8Bit() + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QStringList spoken() const
    {
        QFile file(dir.path() + "/spoken");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QByteArray savedPath;
    FakeClock clock;
    LogCapture log;
};

// A renderer that never ends is stopped after its bound, and the queue keeps
// only the newest texts while it waits.
TEST_F(SpeechQueueTest, AStuckRendererIsStoppedAndTheQueueKeepsTheNewest)
{
    SpeechQueue queue(dir.path() + "/wav", clock);
    queue.speak("Satz 0.", "de", "default");
    ASSERT_TRUE(waitFor([&] { return spoken() == QStringList{"Satz 0."}; }));
    for (int i = 1; i <= SpeechQueue::maxQueued + 3; ++i)
        queue.speak(QString("Satz %1.").arg(i), "de", "default");
    EXPECT_EQ(log.matching("[DAEMON] Speech queue full (20 waiting); dropped the oldest: ").size(), 3);
    EXPECT_TRUE(log.contains("dropped the oldest: Satz 3."));

    clock.advance(SpeechQueue::renderTimeout - 1ms);
    QTest::qWait(50);
    EXPECT_EQ(spoken().size(), 1);
    clock.advance(1ms);
    EXPECT_TRUE(log.contains("[DAEMON] espeak-ng ran longer than 30 s; stopped"));
    // The voice "de" has no fallback: the next text follows.
    ASSERT_TRUE(waitFor([&] { return spoken().size() == 2; }));
    EXPECT_EQ(spoken().at(1), "Satz 4.");
    clock.advance(SpeechQueue::renderTimeout);
    ASSERT_TRUE(waitFor([&] { return spoken().size() == 3; }));
    EXPECT_EQ(spoken().at(2), "Satz 5.");
}

TEST_F(SpeechQueueTest, ALongTextIsCutBeforeRendering)
{
    SpeechQueue queue(dir.path() + "/wav", clock);
    QString text;
    while (text.size() < 20000)
        text += "Ein Satz. ";
    queue.speak(text, "de", "default");
    ASSERT_TRUE(waitFor([&] { return !spoken().isEmpty(); }));
    EXPECT_EQ(spoken().first(), text.left(SpeechQueue::maxTextLength).trimmed());
    EXPECT_TRUE(log.contains(QString("[DAEMON] Speaking 1999 of %1 characters").arg(text.size())));
    clock.advance(SpeechQueue::renderTimeout);
}

} // namespace
