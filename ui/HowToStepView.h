#pragma once

#include <QWidget>

// A numbered step: a filled accent circle with the number, then the text.
class HowToStepView : public QWidget {
    Q_OBJECT
public:
    HowToStepView(const QString& number, const QString& text, QWidget* parent = nullptr);
};
