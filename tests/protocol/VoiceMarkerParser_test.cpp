#include "protocol/VoiceMarkerParser.h"

#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

using Marker = VoiceMarkerParser::Marker;
using Kind = Marker::Kind;

struct MarkerCase {
    std::string name;
    QString text;
    std::optional<Marker> expected;
};

class Markers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, AreReadFromAMessageText)
{
    EXPECT_EQ(VoiceMarkerParser::parse(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Markers, ::testing::Values(
    MarkerCase{"plain text", "Ich lese die Datei.", std::nullopt},
    MarkerCase{"inline numbered options", "[FRAGE] Welche Variante? 1. Schnell 2. Gründlich",
               Marker{Kind::question, "Welche Variante?", {"Schnell", "Gründlich"}}},
    MarkerCase{"options on their own lines", "Kurz gefragt:\n[FRAGE] Welche Datei?\n\n1. a.txt\n2. b.txt",
               Marker{Kind::question, "Welche Datei?", {"a.txt", "b.txt"}}},
    // Digits in the options defeat the inline expression: the line expression takes over.
    MarkerCase{"options with digits come from the lines", "[FRAGE] Welche Version?\n1. Python 3\n2. Python 2",
               Marker{Kind::question, "Welche Version? 1. Python 3 2. Python 2", {"Python 3", "Python 2"}}},
    MarkerCase{"options after Optionen", "[FRAGE] Soll ich weitermachen? Optionen: Ja, Nein.",
               Marker{Kind::question, "Soll ich weitermachen?", {"Ja", "Nein"}}},
    MarkerCase{"options with oder", "[FRAGE] Weiter? Optionen: Ja oder Nein",
               Marker{Kind::question, "Weiter?", {"Ja", "Nein"}}},
    MarkerCase{"question without text", "[FRAGE]", Marker{Kind::question, "Claude hat eine Frage", {}}},
    MarkerCase{"done with summary", "Alles gebaut.\n[FERTIG]", Marker{Kind::completed, "Alles gebaut.", {}}},
    MarkerCase{"done wins over a question", "[FRAGE] Noch was? [FERTIG]", Marker{Kind::completed, "[FRAGE] Noch was?", {}}},
    MarkerCase{"bare done", "[FERTIG]", Marker{Kind::completed, "Fertig.", {}}},
    MarkerCase{"error", "[FEHLER] Build kaputt", Marker{Kind::error, "Build kaputt", {}}},
    MarkerCase{"long error is cut to 80", "[FEHLER] " + QString(100, 'x'), Marker{Kind::error, QString(80, 'x'), {}}},
    MarkerCase{"bare error", "[FEHLER]", Marker{Kind::error, "Unbekannter Fehler", {}}},
    MarkerCase{"error wins over a question", "[FRAGE] Was nun? [FEHLER] Kein Netz", Marker{Kind::error, "Kein Netz", {}}}),
    CaseName());

} // namespace
