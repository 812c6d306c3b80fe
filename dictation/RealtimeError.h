#pragma once

#include "settings/MacOSOpenAIError.h"

#include <QString>

#include <optional>

// Why a realtime operation failed: one of the OpenAI client errors, an error of
// the WebSocket transport (passed through as its text), or a cancelled finish.
struct RealtimeError {
    enum class Kind { openAI, transport, cancelled };

    Kind kind = Kind::openAI;
    MacOSOpenAIError openAIError;  // for Kind::openAI
    QString transportMessage;      // for Kind::transport

    static RealtimeError fromOpenAI(MacOSOpenAIError error) { return {Kind::openAI, error, {}}; }
    static RealtimeError transport(const QString& message) { return {Kind::transport, {}, message}; }
    static RealtimeError cancellation() { return {Kind::cancelled, {}, {}}; }

    bool isOpenAI(const MacOSOpenAIError& error) const { return kind == Kind::openAI && openAIError == error; }

    QString description() const
    {
        switch (kind) {
        case Kind::openAI:
            return openAIError.description();
        case Kind::transport:
            return transportMessage;
        case Kind::cancelled:
            break;
        }
        return QStringLiteral("The operation was cancelled");
    }

    bool operator==(const RealtimeError&) const = default;
};

// The outcome of finish: the text, or an error.
struct RealtimeResult {
    QString text;
    std::optional<RealtimeError> error;

    bool ok() const { return !error.has_value(); }
    static RealtimeResult success(const QString& text) { return {text, std::nullopt}; }
    static RealtimeResult failure(const RealtimeError& error) { return {QString(), error}; }
};
