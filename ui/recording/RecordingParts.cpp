#include "ui/recording/RecordingParts.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QToolButton>

namespace RecordingParts {

QString styleSheet()
{
    return Theme::windowStyleSheet()
        + QStringLiteral(
              "QToolButton { color: white; border: none; border-radius: 6px; padding: 3px 6px; }"
              "QToolButton:hover { background: rgba(255,255,255,22); }"
              "QToolButton::menu-indicator { image: none; width: 0px; }"
              "#card { background: %1; border: 1px solid rgba(255,255,255,22); border-radius: 10px; }"
              "#sectionTitle { font-weight: bold; font-size: 8pt; letter-spacing: 1.5px; color: rgba(255,255,255,128); }"
              "QPushButton#mode-code, QPushButton#mode-communication { border-radius: 10px; padding: 4px 14px; }"
              "QPushButton#recordButton { font-weight: bold; letter-spacing: 1px; border: none; padding: 5px 14px; }"
              "QPlainTextEdit#transcriptEditor, QPlainTextEdit#liveText { background: transparent; border: none;"
              " font-size: 11pt; selection-background-color: %2; }"
              "QProgressBar { background: rgba(255,255,255,25); border: none; border-radius: 3px; }"
              "QProgressBar::chunk { background: %2; border-radius: 3px; }"
              "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,45); border-radius: 2px; }"
              "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
              "QSlider::handle:horizontal { background: white; width: 10px; height: 10px; margin: -3px 0; border-radius: 5px; }"
              "QMenu { background: #2a2a33; color: white; border: 1px solid rgba(255,255,255,45); border-radius: 6px; padding: 4px; }"
              "QMenu::item { padding: 4px 18px 4px 8px; border-radius: 4px; }"
              "QMenu::item:selected { background: %2; }"
              "QMenu::item:disabled { color: rgba(255,255,255,90); }"
              "QMenu::separator { height: 1px; background: rgba(255,255,255,35); margin: 4px 6px; }"
              "QToolTip { color: white; background: #2a2a33; border: 1px solid rgba(255,255,255,45); }")
              .arg(Theme::cardBackground, Theme::accent);
}

QToolButton* menuButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    button->setMenu(new QMenu(button));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* iconLabel(const QString& symbol, int size, QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color));
    label->setFixedSize(size, size);
    return label;
}

} // namespace RecordingParts
