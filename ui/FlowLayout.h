#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right at their ideal size, wrapping to a new row
// when the next item would pass the available width. A lone item wider than
// the width keeps its row and overflows it.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    // Arrangement for a width (< 0 = unbounded): the top-left position of each
    // item and the size of the whole.
    struct Arrangement {
        QList<QPoint> positions;
        QSize size;
    };
    static Arrangement arrange(const QList<QSize>& itemSizes, int maxWidth, int spacing);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

    int flowSpacing() const { return spacing_; }

private:
    QList<QSize> itemSizes() const;

    QList<QLayoutItem*> items_;
    int spacing_;
};
