#pragma once

#include "settings/MacOSOpenAIError.h"

#include <QString>

#include <optional>

// A failed OpenAI request: one of the client's own errors, or an error of the
// layer below (transport, JSON decoding, cancellation) passed through with its text.
struct ServiceError {
    std::optional<MacOSOpenAIError> openAI;
    QString message;  // for errors that are not MacOSOpenAIError
    bool cancelled = false;

    static ServiceError fromOpenAI(const MacOSOpenAIError& error) { return {error, QString(), false}; }
    static ServiceError other(const QString& message) { return {std::nullopt, message, false}; }
    static ServiceError cancellation() { return {std::nullopt, QStringLiteral("cancelled"), true}; }

    QString description() const { return openAI ? openAI->description() : message; }
};

// The outcome of an asynchronous text request: the text, or the error.
struct TextResult {
    QString text;
    std::optional<ServiceError> error;

    bool ok() const { return !error.has_value(); }
    static TextResult success(const QString& text) { return {text, std::nullopt}; }
    static TextResult failure(const ServiceError& error) { return {QString(), error}; }
};
