#pragma once

#include "settings/OpenAIError.h"

#include <QString>

#include <optional>

// Why an OpenAI request failed: one of the clients' own errors, an error of the
// layer below (transport, JSON decoding) passed through with its text, or a
// cancelled request.
struct ServiceError {
    enum class Kind { openAI, passedThrough, cancelled };

    Kind kind = Kind::openAI;
    OpenAIError openAIError;  // for Kind::openAI
    QString message;               // Kind::passedThrough: the text; Kind::openAI: the service's own words, if any

    static ServiceError fromOpenAI(OpenAIError error, const QString& detail = QString())
    {
        return {Kind::openAI, error, detail};
    }
    static ServiceError passedThrough(const QString& message) { return {Kind::passedThrough, {}, message}; }
    static ServiceError cancellation() { return {Kind::cancelled, {}, {}}; }

    std::optional<OpenAIError> openAI() const
    {
        return kind == Kind::openAI ? std::optional<OpenAIError>(openAIError) : std::nullopt;
    }
    bool isOpenAI(const OpenAIError& error) const { return kind == Kind::openAI && openAIError == error; }
    // Missing or refused key: the settings are where the user mends it.
    bool concernsAPIKey() const
    {
        return isOpenAI(OpenAIError::missingAPIKey()) || isOpenAI(OpenAIError::apiError(401));
    }

    QString description() const
    {
        switch (kind) {
        case Kind::openAI:
            // The service's message tells the user more than the status code alone.
            return message.isEmpty() ? openAIError.description() : openAIError.description() + QStringLiteral(": ") + message;
        case Kind::passedThrough:
            return message;
        case Kind::cancelled:
            break;
        }
        return QStringLiteral("The operation was cancelled");
    }

    bool operator==(const ServiceError&) const = default;
};

// The outcome of an asynchronous text request: the text, or the error.
struct TextResult {
    QString text;
    std::optional<ServiceError> error;

    bool ok() const { return !error.has_value(); }
    static TextResult success(const QString& text) { return {text, std::nullopt}; }
    static TextResult failure(const ServiceError& error) { return {QString(), error}; }
};
