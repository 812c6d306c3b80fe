#pragma once

#include "settings/Enumerations.h"

#include <QMap>
#include <QString>

#include <optional>

// Kind of application state kept with a window; the raw values are the JSON form.
enum class ContextType { terminal, browser, document, unknown };

template <>
struct EnumTraits<ContextType> {
    static constexpr std::array<EnumCase<ContextType>, 4> cases{{
        {ContextType::terminal, "terminal", "terminal"},
        {ContextType::browser, "browser", "browser"},
        {ContextType::document, "document", "document"},
        {ContextType::unknown, "unknown", "unknown"},
    }};
};

// Application-specific state to restore; for terminal, "workingDirectory" holds the shell's cwd.
struct AppContext {
    ContextType type = ContextType::unknown;
    QMap<QString, QString> data;
    std::optional<QString> detectionMethod;
    double detectionQuality = 0.0;

    bool operator==(const AppContext&) const = default;
};
