#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// What the sections of the Claude window share: the colours, the style sheet,
// the labelled controls.
namespace ClaudeMonitorParts {

inline const QColor green(52, 199, 89);
inline const QColor red(255, 69, 58);
inline const QColor orange(255, 159, 10);
inline const QColor blue(10, 132, 255);
inline const QColor grey(142, 142, 147);
inline const QColor purple(191, 90, 242);
inline const QColor dim(255, 255, 255, 140);
inline const QColor faint(255, 255, 255, 90);

// For the window's root, named claudeMonitorView; its "cls" classes style the labels.
QString styleSheet();

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent);
// A label named and styled by objectName.
QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent);
QPushButton* button(const QString& text, const QString& objectName, const QString& symbol, QWidget* parent);
// Deletes the layout's items and their widgets.
void clearLayout(QLayout* layout);

// Escaped text in a span of that colour.
QString colored(const QString& text, const QColor& color);
// The folder's name, also with trailing slashes.
QString lastComponent(const QString& path);

} // namespace ClaudeMonitorParts
