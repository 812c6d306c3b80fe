/*
 * Builds one numbered step row: a filled accent circle with the number, then word-wrapped text
 * that takes the spare width.
 */
#include "ui/HowToStepView.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

HowToStepView::HowToStepView(const QString& number, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* circle = new QLabel(number, this);
    circle->setFixedSize(20, 20);
    circle->setAlignment(Qt::AlignCenter);
    // A 10px radius on the fixed 20x20 label, half its side, turns the square into a circle.
    circle->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:10px; font-weight:bold; font-size:11pt;")
                              .arg(Theme::accent));
    layout->addWidget(circle, 0, Qt::AlignTop);

    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label, 1, Qt::AlignTop);
}
