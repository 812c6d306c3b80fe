#pragma once

#include <QLatin1String>

// The envelope "type" of every line on the daemon socket.
namespace MessageType {
inline constexpr QLatin1String command("command");
inline constexpr QLatin1String daemonStatus("daemon_status");
inline constexpr QLatin1String heartbeat("heartbeat");
inline constexpr QLatin1String sessionUpdate("session_update");
inline constexpr QLatin1String logEntry("log_entry");
inline constexpr QLatin1String toolUse("tool_use");
inline constexpr QLatin1String conversationState("conversation_state");
inline constexpr QLatin1String commandResult("command_result");
inline constexpr QLatin1String error("error");
} // namespace MessageType

// The "type" inside a command payload.
namespace CommandName {
inline constexpr QLatin1String queryStatus("query_status");
inline constexpr QLatin1String listSessions("list_sessions");
inline constexpr QLatin1String listSpeechDevices("list_airplay_devices");
inline constexpr QLatin1String sendInput("send_input");
inline constexpr QLatin1String setTtsDevice("set_tts_device");
inline constexpr QLatin1String toggleTts("toggle_tts");
inline constexpr QLatin1String speak("speak");
inline constexpr QLatin1String stopSession("stop_session");
// Sent by parlovox-ctl, never by the application.
inline constexpr QLatin1String startSession("start_session");
} // namespace CommandName
