#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The settings choices. Each case has a raw value (what is stored) and a display
// name (what menus and log lines show); EnumTraits<E>::cases lists them in order.
namespace Settings {
Q_NAMESPACE

enum class TranscriptionLanguage { german, swissGerman, english };
Q_ENUM_NS(TranscriptionLanguage)

enum class TranscriptionMode { code, communication };
Q_ENUM_NS(TranscriptionMode)

enum class TranslateSourceLanguage { autoDetect, german, swissGerman, english, french, spanish, italian };
Q_ENUM_NS(TranslateSourceLanguage)

enum class TranslateTargetLanguage { english, german, french, spanish, italian, portuguese, dutch, japanese, chinese };
Q_ENUM_NS(TranslateTargetLanguage)

enum class TextImprovementType { spellcheck, grammar, clarity, professional };
Q_ENUM_NS(TextImprovementType)

} // namespace Settings

using Settings::TextImprovementType;
using Settings::TranscriptionLanguage;
using Settings::TranscriptionMode;
using Settings::TranslateSourceLanguage;
using Settings::TranslateTargetLanguage;

template <typename E>
struct EnumCase {
    E value;
    const char* raw;      // UTF-8
    const char* display;  // UTF-8
};

template <typename E>
struct EnumTraits;

template <>
struct EnumTraits<TranscriptionLanguage> {
    static constexpr std::array<EnumCase<TranscriptionLanguage>, 3> cases{{
        {TranscriptionLanguage::german, "de", "Deutsch"},
        {TranscriptionLanguage::swissGerman, "de-CH", "Schwiizerdütsch"},
        {TranscriptionLanguage::english, "en", "English"},
    }};
};

template <>
struct EnumTraits<TranscriptionMode> {
    static constexpr std::array<EnumCase<TranscriptionMode>, 2> cases{{
        {TranscriptionMode::code, "code", "Code"},
        {TranscriptionMode::communication, "communication", "Komm"},
    }};
};

template <>
struct EnumTraits<TranslateSourceLanguage> {
    static constexpr std::array<EnumCase<TranslateSourceLanguage>, 7> cases{{
        {TranslateSourceLanguage::autoDetect, "auto", "Auto-Erkennung"},
        {TranslateSourceLanguage::german, "de", "Deutsch"},
        {TranslateSourceLanguage::swissGerman, "de-CH", "Schwiizerdütsch"},
        {TranslateSourceLanguage::english, "en", "English"},
        {TranslateSourceLanguage::french, "fr", "Français"},
        {TranslateSourceLanguage::spanish, "es", "Español"},
        {TranslateSourceLanguage::italian, "it", "Italiano"},
    }};
};

template <>
struct EnumTraits<TranslateTargetLanguage> {
    static constexpr std::array<EnumCase<TranslateTargetLanguage>, 9> cases{{
        {TranslateTargetLanguage::english, "en", "English"},
        {TranslateTargetLanguage::german, "de", "Deutsch"},
        {TranslateTargetLanguage::french, "fr", "Français"},
        {TranslateTargetLanguage::spanish, "es", "Español"},
        {TranslateTargetLanguage::italian, "it", "Italiano"},
        {TranslateTargetLanguage::portuguese, "pt", "Português"},
        {TranslateTargetLanguage::dutch, "nl", "Nederlands"},
        {TranslateTargetLanguage::japanese, "ja", "日本語"},
        {TranslateTargetLanguage::chinese, "zh", "中文"},
    }};
};

// The raw value doubles as the display name here.
template <>
struct EnumTraits<TextImprovementType> {
    static constexpr std::array<EnumCase<TextImprovementType>, 4> cases{{
        {TextImprovementType::spellcheck, "Rechtschreibung", "Rechtschreibung"},
        {TextImprovementType::grammar, "Grammatik", "Grammatik"},
        {TextImprovementType::clarity, "Klarheit", "Klarheit"},
        {TextImprovementType::professional, "Professionell", "Professionell"},
    }};
};

template <typename E>
constexpr const auto& allCases()
{
    return EnumTraits<E>::cases;
}

template <typename E>
const EnumCase<E>& enumCase(E value)
{
    for (const auto& c : EnumTraits<E>::cases) {
        if (c.value == value)
            return c;
    }
    return EnumTraits<E>::cases.front();
}

template <typename E>
QString rawValue(E value)
{
    return QString::fromUtf8(enumCase(value).raw);
}

template <typename E>
QString displayName(E value)
{
    return QString::fromUtf8(enumCase(value).display);
}

// Exact match against the raw values; no case folding.
template <typename E>
std::optional<E> fromRawValue(const QString& raw)
{
    for (const auto& c : EnumTraits<E>::cases) {
        if (raw == QString::fromUtf8(c.raw))
            return c.value;
    }
    return std::nullopt;
}
