#pragma once

#include "dictation/ServiceError.h"

#include <QMetaType>

#include <optional>

// Why a start request ended without a recording, for callers that act on the
// cause rather than on the text the user was shown.
struct StartFailure {
    enum class Reason {
        permission,        // the microphone was refused
        connection,        // the transcription service could not be reached or configured
        audioDevice,       // no input device, or it would not start
        converter,         // the input format cannot be converted for the service
        alreadyRecording,  // a recording began while this start was under way
    };

    Reason reason = Reason::connection;
    std::optional<ServiceError> error;  // the service's error, for Reason::connection

    bool operator==(const StartFailure&) const = default;
};

Q_DECLARE_METATYPE(StartFailure)
