// A stand-in for `claude -p --input-format stream-json --output-format
// stream-json --verbose`: reads user message lines, answers with the published
// stream-json shapes (system/init at the start of every turn, assistant text
// and tool_use blocks, user tool_result, result). What it does depends on the user text:
//   "read:NAME"  uses Read on NAME, then asks "[FRAGE] ... Optionen: Ja, Nein"
//   "lateread:NAME" the same, but its result comes only once the next input
//                line has arrived (an answer given while the turn still runs)
//   "Ja"         answers "[FERTIG] Alles erledigt."
//   "say:A|B"    writes the text blocks A and B in one turn, then a result
//   "flood:N:SIZE" writes N text blocks of SIZE characters, then a result
//   "toolfail"   a Read that fails (tool_result with is_error)
//   "fail"       a result with is_error
//   "crash"      exits with code 3 without a result
//   "hang"       starts a child in its group and never answers;
//   "stubborn"   the same, ignoring SIGTERM
//   anything else: one text block and a result.
// "--resume=ID" continues the conversation ID: its lines carry that session id.
// With FAKE_CLAUDE_LOG set it appends its arguments, folder, pid and every
// input line there, one JSON object per line.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);

void record(const QJsonObject& entry)
{
    const QString path = qEnvironmentVariable("FAKE_CLAUDE_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void emitLine(const QJsonObject& line)
{
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void assistant(const QJsonArray& content)
{
    emitLine({{"type", "assistant"},
              {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
              {"session_id", sessionId},
              {"parent_tool_use_id", QJsonValue::Null},
              {"message", QJsonObject{{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"model", "stand-in"},
                                      {"content", content}, {"stop_reason", QJsonValue::Null}}}});
}

void text(const QString& value) { assistant({QJsonObject{{"type", "text"}, {"text", value}}}); }

void toolResult(const QString& id, const QString& content, bool isError)
{
    emitLine({{"type", "user"},
              {"session_id", sessionId},
              {"parent_tool_use_id", QJsonValue::Null},
              {"message", QJsonObject{{"role", "user"},
                                      {"content", QJsonArray{QJsonObject{{"type", "tool_result"}, {"tool_use_id", id},
                                                                         {"content", content}, {"is_error", isError}}}}}}});
}

void result(const QString& value, bool isError)
{
    QJsonObject line{{"type", "result"},
                     {"subtype", isError ? "error_during_execution" : "success"},
                     {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {"session_id", sessionId},
                     {"duration_ms", 12},
                     {"duration_api_ms", 10},
                     {"is_error", isError},
                     {"num_turns", 1},
                     {"total_cost_usd", 0},
                     {"usage", QJsonObject{}},
                     {"permission_denials", QJsonArray{}}};
    if (!isError)
        line.insert("result", value);
    emitLine(line);
}

void read(const QString& name, bool fail)
{
    const QString path = QDir::current().filePath(name);
    assistant({QJsonObject{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "Read"},
                           {"input", QJsonObject{{"file_path", path}, {"limit", 20}}}}});
    QFile file(path);
    if (fail || !file.open(QIODevice::ReadOnly)) {
        toolResult("toolu_1", "File does not exist.", true);
        return;
    }
    toolResult("toolu_1", QString::fromUtf8(file.readAll()), false);
}

[[noreturn]] void hang(bool stubborn)
{
    if (stubborn)
        std::signal(SIGTERM, SIG_IGN);
    // A child in the same group, as a Bash tool would leave behind.
    if (::fork() == 0) {
        if (stubborn)
            std::signal(SIGTERM, SIG_IGN);
        ::execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    record({{"argv", QJsonArray::fromStringList(app.arguments().mid(1))},
            {"cwd", QDir::currentPath()},
            {"pid", static_cast<qint64>(::getpid())},
            {"pgid", static_cast<qint64>(::getpgrp())}});
    for (const QString& argument : app.arguments()) {
        if (argument.startsWith("--resume="))
            sessionId = argument.mid(9);
    }
    QString lateResult;  // the result of a turn that ends when the next input arrives
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QByteArray line = QByteArray::fromStdString(raw);
        record({{"input", QString::fromUtf8(line)}});
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.value("type") != "user")
            continue;
        if (!lateResult.isEmpty()) {
            result(lateResult, false);
            lateResult.clear();
        }
        emitLine({{"type", "system"}, {"subtype", "init"}, {"session_id", sessionId}, {"cwd", QDir::currentPath()},
                  {"tools", QJsonArray{"Read", "Edit", "Bash"}}, {"model", "stand-in"}, {"permissionMode", "default"}});
        const QString content = message.value("message").toObject().value("content").toString();
        if (content.startsWith("read:") || content.startsWith("lateread:")) {
            read(content.section(':', 1), false);
            const QString question = "[FRAGE] Die Datei ist gelesen. Soll ich weitermachen? Optionen: Ja, Nein";
            text(question);
            if (content.startsWith("late"))
                lateResult = question;
            else
                result(question, false);
        } else if (content == "Ja") {
            text("[FERTIG] Alles erledigt.");
            result("[FERTIG] Alles erledigt.", false);
        } else if (content.startsWith("say:")) {
            const QStringList blocks = content.mid(4).split('|');
            for (const QString& block : blocks)
                text(block);
            result(blocks.last(), false);
        } else if (content.startsWith("flood:")) {
            const int count = content.section(':', 1, 1).toInt();
            const QString block(content.section(':', 2, 2).toInt(), QLatin1Char('x'));
            for (int i = 0; i < count; ++i)
                text(block);
            result("flooded", false);
        } else if (content == "toolfail") {
            read("missing.txt", true);
            text("Die Datei fehlt.");
            result("Die Datei fehlt.", false);
        } else if (content == "fail") {
            result({}, true);
        } else if (content == "crash") {
            std::fputs("stand-in: simulated crash\n", stderr);
            return 3;
        } else if (content == "hang" || content == "stubborn") {
            hang(content == "stubborn");
        } else {
            text("Verstanden: " + content);
            result("Verstanden: " + content, false);
        }
    }
    return 0;
}
