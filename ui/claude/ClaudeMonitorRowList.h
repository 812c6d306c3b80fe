#pragma once

#include <QScrollArea>

#include <deque>
#include <functional>
#include <utility>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

// A fixed-height list of rows over a log that grows at its end and loses
// entries at its front; a running number names each entry. Only entries not
// shown yet get a row, rows of dropped entries go, and after new rows the list
// moves to its newest one (a short ease-out) and stays there while the rows
// are laid out, until the user scrolls.
class ClaudeMonitorRowList : public QScrollArea {
    Q_OBJECT
public:
    // The row for the entry at this index of the current list; nullptr to leave it out.
    using RowFor = std::function<QWidget*(qsizetype index)>;

    ClaudeMonitorRowList(const QString& objectName, const QString& emptyText, QWidget* parent);

    // The log now holds the entries numbered first .. first + count - 1.
    void sync(qint64 first, qsizetype count, const RowFor& rowFor);
    // Forgets every row: the next sync builds them all (the filter changed).
    void reset();
    qsizetype rowCount() const { return static_cast<qsizetype>(shown_.size()); }
    // The parent for new rows.
    QWidget* rowParent() const;

private:
    void scrollToNewest();
    void followRange(int maximum);

    QVBoxLayout* rows_;
    QLabel* empty_;
    QPropertyAnimation* animation_;
    std::deque<std::pair<qint64, QWidget*>> shown_;  // running number and row
    qint64 next_ = 0;                                // the first number not looked at yet
    bool follow_ = false;
};
