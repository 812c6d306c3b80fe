#pragma once

#include "settings/Enumerations.h"

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// What the sections of the recording window share: the accent colour, the
// style sheet, the menu buttons and the icon labels.
namespace RecordingParts {

inline const QColor orange = QColor::fromRgbF(1.0f, 0.478f, 0.0f);

// For the window's root; styles the cards, the menus and the named buttons.
QString styleSheet();

// A button that opens its (empty) menu at once.
QToolButton* menuButton(const QString& objectName, QWidget* parent);
QLabel* iconLabel(const QString& symbol, int size, QWidget* parent, const QColor& color = QColor(255, 255, 255, 200));

// Adds one checkable item per enumeration case, the current one checked.
template <typename E, typename Choose>
void addChoices(QMenu* menu, E current, Choose choose)
{
    for (const auto& c : allCases<E>()) {
        QAction* action = menu->addAction(QString::fromUtf8(c.display));
        action->setCheckable(true);
        action->setChecked(c.value == current);
        const E value = c.value;
        QObject::connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
    }
}

} // namespace RecordingParts
