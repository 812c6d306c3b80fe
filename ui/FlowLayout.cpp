/*
 * Places child items left to right and wraps to a new row when the next item would pass the
 * available width. The static arrange() turns a list of sizes into positions and a total size.
 * sizeHint, heightForWidth and setGeometry all feed it only the visible items' size hints, so
 * hidden widgets leave no gap. The layout owns its items and deletes them when it is destroyed.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , spacing_(spacing)
{
    // No margins, which matches setGeometry placing items from the rectangle's top-left corner.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// A negative maxWidth never wraps, giving one row. Example with spacing 10, maxWidth 120 and three
// 50x20 items: (0,0), (60,0), then 120+50 passes 120, so the third wraps to (0,30); the size is
// 110x50.
FlowLayout::Arrangement FlowLayout::arrange(const QList<QSize>& itemSizes, int maxWidth, int spacing)
{
    Arrangement result;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    int maxX = 0;
    for (const QSize& size : itemSizes) {
        // The x > 0 test keeps an item wider than maxWidth on its own row instead of wrapping
        // before it.
        if (x > 0 && maxWidth >= 0 && x + size.width() > maxWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        result.positions.append(QPoint(x, y));
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
        // Subtracting the spacing keeps the gap after a row's last item out of the width.
        maxX = std::max(maxX, x - spacing);
    }
    result.size = itemSizes.isEmpty() ? QSize(0, 0) : QSize(maxX, y + lineHeight);
    return result;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index, nullptr); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : items_) {
        // Hidden widgets take no room.
        if (!item->isEmpty())
            sizes.append(item->sizeHint());
    }
    return sizes;
}

QSize FlowLayout::sizeHint() const { return arrange(itemSizes(), -1, spacing_).size; }

// The widest and tallest item sizes, so that each item fits even when every item takes a row of
// its own.
QSize FlowLayout::minimumSize() const
{
    QSize widest(0, 0);
    for (const QSize& size : itemSizes())
        widest = widest.expandedTo(size);
    return widest;
}

int FlowLayout::heightForWidth(int width) const { return arrange(itemSizes(), width, spacing_).size.height(); }

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const Arrangement arrangement = arrange(itemSizes(), rect.width(), spacing_);
    int visible = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // Positions are indexed by the visible counter because arrange saw only non-empty items;
        // each item gets its size hint, not a stretched size.
        item->setGeometry(QRect(rect.topLeft() + arrangement.positions.at(visible), item->sizeHint()));
        ++visible;
    }
}
