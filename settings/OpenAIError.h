#pragma once

#include <QString>

// The error of both OpenAI clients, with one user-facing description per case.
struct OpenAIError {
    enum class Kind { apiError, missingAPIKey, invalidResponse, unknownError };

    Kind kind = Kind::unknownError;
    int statusCode = 0;  // only for apiError; -1 = could not send, -2 = service error without text

    static OpenAIError apiError(int statusCode) { return {Kind::apiError, statusCode}; }
    static OpenAIError missingAPIKey() { return {Kind::missingAPIKey, 0}; }
    static OpenAIError invalidResponse() { return {Kind::invalidResponse, 0}; }
    static OpenAIError unknownError() { return {Kind::unknownError, 0}; }

    QString description() const
    {
        switch (kind) {
        case Kind::apiError:
            return QStringLiteral("OpenAI API error (Status: %1)").arg(statusCode);
        case Kind::missingAPIKey:
            return QStringLiteral("OpenAI API key is missing. Please add it in Settings.");
        case Kind::invalidResponse:
            return QStringLiteral("Invalid response from OpenAI API");
        case Kind::unknownError:
            break;
        }
        return QStringLiteral("An unknown error occurred");
    }

    bool operator==(const OpenAIError&) const = default;
};
