#include "settings/Enumerations.h"
#include "settings/OpenAIError.h"
#include "settings/QuickAction.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

TEST(QuickAction, JsonUsesUpperCaseUuidAndTheThreeKeys)
{
    const QuickAction action{QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")), "N", "P"};
    EXPECT_EQ(QJsonDocument(action.toJson()).toJson(QJsonDocument::Compact),
              R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"N","prompt":"P"})");
    EXPECT_EQ(QuickAction::fromJson(action.toJson()), action);
}

TEST(QuickAction, DefaultsGetFreshIdentifiers)
{
    const auto a = QuickActions::defaults();
    const auto b = QuickActions::defaults();
    ASSERT_EQ(a.size(), 6);
    EXPECT_NE(a.first().id, b.first().id);
    EXPECT_EQ(a.first().name, b.first().name);
}

TEST(Enumerations, RawValuesDisplayNamesAndOrder)
{
    EXPECT_EQ(rawValue(TranscriptionLanguage::swissGerman), "de-CH");
    EXPECT_EQ(displayName(TranscriptionLanguage::swissGerman), QString::fromUtf8("Schwiizerdütsch"));
    EXPECT_EQ(displayName(TranscriptionMode::communication), "Komm");
    EXPECT_EQ(rawValue(TranslateSourceLanguage::autoDetect), "auto");
    EXPECT_EQ(displayName(TranslateTargetLanguage::japanese), QString::fromUtf8("日本語"));
    EXPECT_EQ(rawValue(TextImprovementType::professional), "Professionell");
    EXPECT_EQ(allCases<TranslateTargetLanguage>().size(), 9u);
    EXPECT_EQ(allCases<TranslateSourceLanguage>().front().value, TranslateSourceLanguage::autoDetect);
    EXPECT_EQ(fromRawValue<TranscriptionMode>("Code"), std::nullopt);
}

TEST(OpenAIError, Descriptions)
{
    EXPECT_EQ(OpenAIError::apiError(401).description(), "OpenAI API error (Status: 401)");
    EXPECT_EQ(OpenAIError::apiError(-2).description(), "OpenAI API error (Status: -2)");
    EXPECT_EQ(OpenAIError::missingAPIKey().description(), "OpenAI API key is missing. Please add it in Settings.");
    EXPECT_EQ(OpenAIError::invalidResponse().description(), "Invalid response from OpenAI API");
    EXPECT_EQ(OpenAIError::unknownError().description(), "An unknown error occurred");
}

} // namespace
