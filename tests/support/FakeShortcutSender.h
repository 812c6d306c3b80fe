#pragma once

#include "platform/ShortcutSender.h"

#include <QStringList>

#include <optional>
#include <vector>

// Records the shortcuts it is asked to press as text ("Ctrl+Shift+V"). It
// answers at once with the set outcome, or, when held, only on answer().
class FakeShortcutSender final : public ShortcutSender {
public:
    QStringList pressed;
    QString failure;     // non-empty: every press fails with it
    bool hold = false;   // answers wait for answer()

    void pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done) override
    {
        QString name;
        if (modifiers & Qt::ControlModifier)
            name += QStringLiteral("Ctrl+");
        if (modifiers & Qt::ShiftModifier)
            name += QStringLiteral("Shift+");
        pressed << name + QChar(char16_t(key));
        if (hold)
            held_.push_back(std::move(done));
        else
            done(failure.isEmpty(), failure);
    }
    // Answers the oldest held press.
    void answer(bool sent, const QString& error = {})
    {
        Done done = std::move(held_.front());
        held_.erase(held_.begin());
        done(sent, error);
    }
    size_t heldCount() const { return held_.size(); }

private:
    std::vector<Done> held_;
};
