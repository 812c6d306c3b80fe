#include "workspaces/MonitorMatcher.h"

#include "platform/Log.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const MonitorInfo* firstPrimary(const MonitorList& monitors)
{
    const auto it = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.isPrimary; });
    return it == monitors.end() ? nullptr : &*it;
}

} // namespace

double MonitorMatcher::matchMonitors(const MonitorList& current, const MonitorList& saved) const
{
    const qsizetype n = current.size();
    const qsizetype m = saved.size();
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🖥️ Matching monitor setups...");
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  Current: %1 monitor(s)").arg(n);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  Saved: %1 monitor(s)").arg(m);

    QStringList reasons;
    double countPart = 0.4;
    if (n == m) {
        reasons << QStringLiteral("✅ Same number of monitors (%1)").arg(n);
    } else {
        countPart = std::max(0.0, 0.4 - 0.2 * static_cast<double>(std::abs(n - m)));
        reasons << QStringLiteral("⚠️ Different monitor count (current: %1, saved: %2)").arg(n).arg(m);
    }

    const double r = resolutionScore(current, saved);
    reasons << (r > 0.9 ? QStringLiteral("✅ Resolutions match closely") : QStringLiteral("⚠️ Different resolutions"));
    const double p = primaryScore(current, saved);
    reasons << (p > 0.5 ? QStringLiteral("✅ Primary monitor matches") : QStringLiteral("⚠️ Different primary monitor"));
    const double a = arrangementScore(current, saved);
    reasons << (a > 0.7 ? QStringLiteral("✅ Similar monitor arrangement")
                        : QStringLiteral("⚠️ Different monitor arrangement"));

    const double score = std::min(1.0, countPart + 0.3 * r + 0.15 * p + 0.15 * a);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📊 Match score: ") + QString::asprintf("%.1f%%", score * 100);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📝 ") + reasons.join(QStringLiteral("; "));
    return score;
}

double MonitorMatcher::resolutionScore(const MonitorList& current, const MonitorList& saved) const
{
    const qsizetype k = std::min(current.size(), saved.size());
    if (k == 0)
        return 0.0;
    // A zero dimension on both sides is no difference, not 0/0.
    const auto relativeDifference = [](double c, double s) {
        const double larger = std::max(c, s);
        return larger > 0 ? std::abs(c - s) / larger : 0.0;
    };
    double sum = 0.0;
    for (qsizetype i = 0; i < k; ++i) {
        const QSizeF c = current.at(i).resolution;
        const QSizeF s = saved.at(i).resolution;
        const double term = 1.0
            - (relativeDifference(c.width(), s.width()) + relativeDifference(c.height(), s.height())) / 2.0;
        sum += std::max(0.0, term);
    }
    return sum / static_cast<double>(k);
}

double MonitorMatcher::primaryScore(const MonitorList& current, const MonitorList& saved) const
{
    const MonitorInfo* currentPrimary = firstPrimary(current);
    const MonitorInfo* savedPrimary = firstPrimary(saved);
    if (!currentPrimary || !savedPrimary)
        return 0.5;
    return currentPrimary->index == savedPrimary->index ? 1.0 : 0.0;
}

double MonitorMatcher::arrangementScore(const MonitorList& current, const MonitorList& saved) const
{
    const qsizetype n = current.size();
    if (n <= 1 || n != saved.size())
        return 1.0;
    qsizetype same = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const bool currentLeftToRight = current.at(i).frame.x() < current.at(i + 1).frame.x();
        const bool savedLeftToRight = saved.at(i).frame.x() < saved.at(i + 1).frame.x();
        if (currentLeftToRight == savedLeftToRight)
            ++same;
    }
    return static_cast<double>(same) / static_cast<double>(n - 1);
}

QMap<qint64, qint64> MonitorMatcher::mapDisplays(const MonitorList& saved, const MonitorList& current) const
{
    const auto primary = std::find_if(current.begin(), current.end(), [](const MonitorInfo& m) { return m.isPrimary; });
    const qint64 fallback = primary == current.end() ? 0 : static_cast<qint64>(primary - current.begin());
    QMap<qint64, qint64> map;
    for (qint64 i = 0; i < saved.size(); ++i)
        map.insert(i, i < current.size() ? i : fallback);
    return map;
}

WindowInfo MonitorMatcher::scaleWindow(const WindowInfo& window, const MonitorList& saved,
                                       const MonitorList& current, const QMap<qint64, qint64>& displayMap) const
{
    const auto entry = displayMap.constFind(window.screen);
    if (entry == displayMap.constEnd())
        return window;
    const qint64 s = window.screen;
    const qint64 t = entry.value();
    // Positions outside either list only come from an edited file.
    if (s < 0 || s >= saved.size() || t < 0 || t >= current.size())
        return window;
    const QRectF from = saved.at(s).frame;
    const QRectF to = current.at(t).frame;
    if (from.width() == 0 || from.height() == 0)
        return window;

    const double rw = to.width() / from.width();
    const double rh = to.height() / from.height();
    WindowInfo scaled = window;
    const QRectF frame = window.frame;
    scaled.frame = QRectF((to.x() - from.x()) + rw * frame.x(), (to.y() - from.y()) + rh * frame.y(),
                          rw * frame.width(), rh * frame.height());
    return scaled;
}
