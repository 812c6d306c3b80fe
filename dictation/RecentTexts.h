#pragma once

#include <QString>
#include <QStringList>

// The last delivered dictations, newest first, kept in memory only.
class RecentTexts {
public:
    static constexpr qsizetype capacity = 10;
    static constexpr qsizetype labelLength = 50;

    // A text already listed moves to the top; blank texts are not listed.
    void add(const QString& text);
    const QStringList& texts() const { return texts_; }
    // The menu label: one line, at most labelLength characters, "…" when cut.
    static QString label(const QString& text);

private:
    QStringList texts_;
};
