#include "ui/claude/ClaudeMonitorParts.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace ClaudeMonitorParts {

QString styleSheet()
{
    return Theme::windowStyleSheet()
        + QStringLiteral(
              "QWidget#claudeMonitorView, QWidget#claudeMonitorView QLabel, QWidget#claudeMonitorView QPushButton,"
              " QWidget#claudeMonitorView QLineEdit, QWidget#claudeMonitorView QComboBox, QWidget#claudeMonitorView QToolButton"
              " { font-family: 'DejaVu Sans Mono', monospace; }"
              "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
              "#card { background: %1; border: 1px solid rgba(255,255,255,22); border-radius: 10px; }"
              "*[cls=\"sectionTitle\"] { font-weight: bold; font-size: 8pt; letter-spacing: 1.5px; color: rgba(255,255,255,150); }"
              "*[cls=\"title\"] { font-weight: bold; font-size: 11pt; letter-spacing: 1.5px; }"
              "*[cls=\"valueCaption\"] { font-size: 7pt; color: rgba(255,255,255,120); letter-spacing: 1px; }"
              "*[cls=\"valueText\"] { font-weight: bold; font-size: 10pt; }"
              "*[cls=\"hint\"] { color: rgba(255,255,255,140); font-size: 8pt; }"
              "*[cls=\"errorText\"] { color: rgb(255,105,97); font-size: 8pt; }"
              "QPushButton { font-size: 8pt; font-weight: bold; letter-spacing: 1px; }"
              "QPushButton#sessionRow { text-align: left; padding: 0; border-radius: 8px; background: rgba(0,0,0,60); }"
              "QPushButton#sessionRow[selected=\"true\"] { background: rgba(86,69,206,110); border-color: %2; }"
              "QPushButton#micButton[listening=\"true\"] { background: rgba(255,69,58,150); border-color: rgb(255,69,58); }"
              "QToolButton { border: none; border-radius: 6px; padding: 3px 6px; font-size: 8pt; font-weight: bold; }"
              "QToolButton:hover { background: rgba(255,255,255,22); }"
              "QProgressBar { background: rgba(255,255,255,25); border: none; border-radius: 3px; max-height: 6px; }"
              "QProgressBar::chunk { background: %2; border-radius: 3px; }"
              "QComboBox { font-size: 8pt; }")
              .arg(Theme::cardBackground, Theme::accent);
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color));
    label->setFixedSize(size, size);
    return label;
}

QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("cls", objectName);  // the style follows even when the name changes
    return label;
}

QPushButton* button(const QString& text, const QString& objectName, const QString& symbol, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    if (!symbol.isEmpty())
        b->setIcon(SymbolIcons::icon(symbol));
    b->setIconSize(QSize(12, 12));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
}

QString colored(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}

QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

} // namespace ClaudeMonitorParts
