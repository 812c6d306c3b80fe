#pragma once

#include <QDBusVirtualObject>
#include <QList>

class PortalBackend;
class RequestAnswerer;

// /org/freedesktop/portal/desktop of the stand-in and everything below it
// (sessions, requests): hands each call to the backend of its interface.
class StandInDesktop : public QDBusVirtualObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

    StandInDesktop(RequestAnswerer& answerer, QList<PortalBackend*> backends, QObject* parent = nullptr);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void answerProperties(const QDBusMessage& message);
    PortalBackend* backendFor(const QString& interface) const;

    RequestAnswerer& m_answerer;
    QList<PortalBackend*> m_backends;
};
