#include "platform/linux/sphinx/SphinxModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Parlovox");
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

std::optional<SphinxModel> ownModel(const QString& localeIdentifier, const QString& folder)
{
    const QDir dir(folder);
    SphinxModel model;
    model.localeIdentifier = localeIdentifier;
    model.acousticModel = dir.filePath(QStringLiteral("acoustic-model"));
    model.dictionary = dir.filePath(QStringLiteral("dictionary.dict"));
    if (!isFile(model.acousticModel + QStringLiteral("/mdef")) || !isFile(model.dictionary))
        return std::nullopt;
    const QString languageModel = dir.filePath(QStringLiteral("language-model.lm.bin"));
    if (isFile(languageModel))
        model.languageModel = model.checkLanguageModel = languageModel;
    const QString phoneModel = dir.filePath(QStringLiteral("phone-model.lm.bin"));
    if (isFile(phoneModel))
        model.phoneLanguageModel = phoneModel;
    return model;
}

} // namespace

QString SphinxModel::defaultModelsDir() { return dataDir() + QStringLiteral("/models"); }

QString SphinxModel::defaultUSEnglishDir() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

QString SphinxModel::defaultUserDictionary() { return dataDir() + QStringLiteral("/pronunciations.dict"); }

std::optional<SphinxModel> SphinxModel::locate(const QString& localeIdentifier, const QString& modelsDir,
                                               const QString& usEnglishDir)
{
    // "de_DE" and "de-DE" name the same folder; a folder for the language alone serves every region.
    QString canonical = localeIdentifier;
    canonical.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString language = canonical.section(QLatin1Char('-'), 0, 0);
    for (const QString& name : {canonical, language}) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            continue;
        if (auto model = ownModel(localeIdentifier, QDir(modelsDir).filePath(name)))
            return model;
    }

    const QDir english(usEnglishDir);
    SphinxModel model;
    model.localeIdentifier = localeIdentifier;
    model.acousticModel = english.filePath(QStringLiteral("en-us"));
    model.dictionary = english.filePath(QStringLiteral("cmudict-en-us.dict"));
    if (!isFile(model.acousticModel + QStringLiteral("/mdef")) || !isFile(model.dictionary))
        return std::nullopt;
    // The English language model serves only English.
    const QString languageModel = english.filePath(QStringLiteral("en-us.lm.bin"));
    if (isFile(languageModel)) {
        model.checkLanguageModel = languageModel;
        if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            model.languageModel = languageModel;
    }
    const QString phoneModel = english.filePath(QStringLiteral("en-us-phone.lm.bin"));
    if (isFile(phoneModel))
        model.phoneLanguageModel = phoneModel;
    return model;
}
