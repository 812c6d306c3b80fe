#include "platform/linux/gui/AccessoryAlertDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QStyle::StandardPixmap iconFor(AlertRequest::Style style)
{
    switch (style) {
    case AlertRequest::Style::warning:
        return QStyle::SP_MessageBoxWarning;
    case AlertRequest::Style::critical:
        return QStyle::SP_MessageBoxCritical;
    case AlertRequest::Style::informational:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

AccessoryAlertDialog::AccessoryAlertDialog(const AlertRequest& request, QWidget* accessory, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(request.message);
    setModal(true);

    auto* icon = new QLabel;
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconFor(request.style), nullptr, this).pixmap(extent, extent));
    icon->setAlignment(Qt::AlignTop);

    auto* message = new QLabel(request.message);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    auto* informative = new QLabel(request.informativeText);
    informative->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addWidget(informative);
    if (accessory)
        texts->addWidget(accessory);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Laid out right to left: the first button ends up rightmost.
    for (qsizetype i = request.buttons.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(request.buttons.at(i));
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setAutoDefault(false);
        if (i == 0)
            button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this, i] {
            pressed_ = static_cast<int>(i);
            accept();
        });
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

int AccessoryAlertDialog::run()
{
    pressed_ = -1;
    exec();
    return pressed_;
}
