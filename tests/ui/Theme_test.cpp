#include "ui/Theme.h"

#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The controls as the windows show them: the window style sheet on a dark background.
class ThemedControls : public testing::Test {
protected:
    void SetUp() override
    {
        Theme::applyToApplication();
        window.setStyleSheet(Theme::windowStyleSheet()
                             + QStringLiteral("QWidget#window { background: %1; }").arg(Theme::windowBackground));
        window.setObjectName("window");
        window.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(&window);
        checkBox = new QCheckBox("check");
        radio = new QRadioButton("radio");
        scrollBar = new QScrollBar(Qt::Vertical);
        scrollBar->setRange(0, 100);
        scrollBar->setFixedHeight(150);
        checkBox->setChecked(true);
        radio->setChecked(true);
        for (QWidget* w : {static_cast<QWidget*>(checkBox), static_cast<QWidget*>(radio),
                           static_cast<QWidget*>(scrollBar)})
            layout->addWidget(w);
        window.resize(200, 300);
        window.ensurePolished();
        window.layout()->activate();
    }

    static QImage picture(QWidget* widget) { return widget->grab().toImage(); }

    static QRect indicator(QAbstractButton* button, QStyle::SubElement element)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(element, &option, button);
    }

    QWidget window;
    QCheckBox* checkBox = nullptr;
    QRadioButton* radio = nullptr;
    QScrollBar* scrollBar = nullptr;
};

TEST_F(ThemedControls, ACheckedCheckBoxShowsALightTickInADarkBox)
{
    const QImage image = picture(checkBox);
    const QRect box = indicator(checkBox, QStyle::SE_CheckBoxIndicator);
    ASSERT_TRUE(box.isValid());
    int light = 0, dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int l = QColor(image.pixel(x * image.width() / checkBox->width(),
                                             y * image.height() / checkBox->height()))
                              .lightness();
            light += l > 200;
            dark += l < 90;
        }
    }
    EXPECT_GT(light, 3) << "no tick";
    EXPECT_GT(dark, box.width() * box.height() / 3) << "box not dark";
}

TEST_F(ThemedControls, ACheckedRadioButtonIsRound)
{
    const QImage image = picture(radio);
    const QRect dot = indicator(radio, QStyle::SE_RadioButtonIndicator);
    ASSERT_TRUE(dot.isValid());
    const QColor corner(image.pixel(dot.left() * image.width() / radio->width(),
                                    dot.top() * image.height() / radio->height()));
    const QColor centre(image.pixel(dot.center().x() * image.width() / radio->width(),
                                    dot.center().y() * image.height() / radio->height()));
    EXPECT_LT(corner.lightness(), 60) << "the corner of a round indicator is background";
    EXPECT_NE(corner.rgb(), centre.rgb()) << "no dot in the middle";
}

TEST_F(ThemedControls, TheScrollBarIsDark)
{
    const QImage image = picture(scrollBar);
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    EXPECT_LT(sum / (image.width() * image.height()), 100);
}

} // namespace
