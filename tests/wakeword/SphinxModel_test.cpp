/*
 * Checks how SphinxModel::locate picks model files for a locale. It first looks for a folder named
 * after the locale or its language, and accepts it only if acoustic-model/mdef is present. When no
 * usable folder exists, it falls back to the US English installation, and the English models are
 * then used for the phone and word checks. A locale string must not lead outside the models
 * folder. The test folders hold empty files, since only their existence matters.
 */
#include "platform/linux/sphinx/SphinxModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A model folder with the files the locator looks for (contents do not matter to it).
void makeModel(const QString& folder, bool withLanguageModel, bool withMdef = true, bool withPhoneModel = false)
{
    // mkpath also creates the model folder itself.
    QDir().mkpath(folder + "/acoustic-model");
    auto touch = [](const QString& path) {
        QFile file(path);
        // An ASSERT failure here returns only from the lambda, so makeModel goes on creating the
        // remaining files.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    if (withMdef)
        touch(folder + "/acoustic-model/mdef");
    touch(folder + "/dictionary.dict");
    if (withLanguageModel)
        touch(folder + "/language-model.lm.bin");
    if (withPhoneModel)
        touch(folder + "/phone-model.lm.bin");
}

class SphinxModelTest : public ::testing::Test {
protected:
    QString models() const { return dir.filePath("models"); }
    std::optional<SphinxModel> locate(const QString& locale) const
    {
        return SphinxModel::locate(locale, models(), SphinxModel::defaultUSEnglishDir());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SphinxModelTest, OwnFolderForTheLocaleOrItsLanguage)
{
    makeModel(models() + "/de-DE", true);
    makeModel(models() + "/fr", false, true, true);

    // The underscore in de_DE still finds the de-DE folder.
    const auto german = locate("de_DE");
    ASSERT_TRUE(german);
    EXPECT_EQ(german->acousticModel, models() + "/de-DE/acoustic-model");
    EXPECT_EQ(german->languageModel, models() + "/de-DE/language-model.lm.bin");
    // When a folder has a language model, that same file is also used for the check.
    EXPECT_EQ(german->checkLanguageModel, german->languageModel);
    EXPECT_TRUE(german->phoneLanguageModel.isEmpty());

    // fr-CH has no folder of its own and falls back to the fr language folder.
    const auto french = locate("fr-CH");
    ASSERT_TRUE(french);
    EXPECT_EQ(french->dictionary, models() + "/fr/dictionary.dict");
    EXPECT_TRUE(french->languageModel.isEmpty());
    EXPECT_TRUE(french->checkLanguageModel.isEmpty());
    // The French folder has no language model, only its phone model.
    EXPECT_EQ(french->phoneLanguageModel, models() + "/fr/phone-model.lm.bin");
}

TEST_F(SphinxModelTest, IncompleteFolderFallsBackToUSEnglishWithoutItsLanguageModel)
{
    if (!QFile::exists(SphinxModel::defaultUSEnglishDir() + "/en-us/mdef"))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // Without mdef the de-CH folder counts as incomplete, even though it has a language model.
    makeModel(models() + "/de-CH", true, false);

    const auto swiss = locate("de-CH");
    ASSERT_TRUE(swiss);
    EXPECT_EQ(swiss->acousticModel, SphinxModel::defaultUSEnglishDir() + "/en-us");
    EXPECT_TRUE(swiss->languageModel.isEmpty());
    // Sounds and words are checked with the English models whatever the language.
    EXPECT_EQ(swiss->phoneLanguageModel, SphinxModel::defaultUSEnglishDir() + "/en-us-phone.lm.bin");
    EXPECT_EQ(swiss->checkLanguageModel, SphinxModel::defaultUSEnglishDir() + "/en-us.lm.bin");

    const auto english = locate("en-GB");
    ASSERT_TRUE(english);
    // An English locale gets the US English language model, unlike de-CH.
    EXPECT_FALSE(english->languageModel.isEmpty());
}

TEST_F(SphinxModelTest, LocaleCannotReachOutsideTheModelsFolder)
{
    makeModel(dir.filePath("escape"), true);
    // The escape folder is complete, and the fallback directory does not exist, so only a lookup
    // of ../escape could yield a model here.
    const auto model = SphinxModel::locate("../escape", models(), dir.filePath("no-english"));
    EXPECT_FALSE(model);
}
