#include "app/CommandLine.h"
#include "tests/support/TableTests.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

struct ParseCase {
    std::string name;
    QStringList arguments;  // after the program name
    Action action;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, KnownFormsRunAndAnythingElseIsAUsageError)
{
    const ParseCase& c = GetParam();
    const CommandLine::Parsed parsed = CommandLine::parse(QStringList{"parlovox"} + c.arguments);
    EXPECT_EQ(parsed.action, c.action) << parsed.error.toStdString();
    EXPECT_EQ(parsed.error.isEmpty(), c.action != Action::usageError);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineParseTest,
    ::testing::Values(ParseCase{"plain start", {}, Action::startTray},
                      ParseCase{"version", {"--version"}, Action::printVersion},
                      ParseCase{"transcribe", {"--transcribe", "a.wav", "--fast"}, Action::transcribe},
                      ParseCase{"listen", {"--listen", "a.wav", "--wake-word", "hey vorni", "--locale", "en-US"},
                                Action::listen},
                      ParseCase{"mistyped listen", {"--lisen", "x.wav"}, Action::usageError},
                      ParseCase{"unknown flag", {"--verbose"}, Action::usageError},
                      ParseCase{"stray word", {"x.wav"}, Action::usageError},
                      ParseCase{"mistyped option of transcribe", {"--transcribe", "a.wav", "--fats"}, Action::usageError},
                      ParseCase{"transcribe without a file", {"--transcribe"}, Action::usageError}),
    CaseName());

TEST(CommandLineProcessTest, MistypedOptionPrintsTheUsageAndExitsWithTwo)
{
    QProcess parlovox;
    // With a display it would have started the tray application before.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    parlovox.setProcessEnvironment(env);
    parlovox.start(QStringLiteral(PARLOVOX_EXECUTABLE), {"--lisen", "x.wav"});
    ASSERT_TRUE(parlovox.waitForFinished(30000));
    EXPECT_EQ(parlovox.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(parlovox.exitCode(), 2);
    const QString err = QString::fromUtf8(parlovox.readAllStandardError());
    EXPECT_TRUE(err.startsWith("parlovox: unknown option: --lisen\n")) << err.toStdString();
    EXPECT_TRUE(err.contains(CommandLine::usage())) << err.toStdString();
    EXPECT_TRUE(parlovox.readAllStandardOutput().isEmpty());
}

} // namespace
