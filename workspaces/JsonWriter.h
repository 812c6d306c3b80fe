#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Streams pretty-printed JSON: two spaces per level, "key" : value, empty
// containers as [] and {}. The keys of each object must come in byte order of
// their UTF-8 form (checked by assert), so the same data always gives the same bytes.
// Numbers JSON cannot hold (NaN, infinity) make the writer fail instead of
// writing null, which would not read back as a number.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // A member name: static keys as Latin-1 literals, data keys as text.
    void key(const char* latin1Key);
    void key(const QString& key);

    void value(const QString& text);
    void value(double number);
    void value(qint64 number);
    void value(bool flag);
    void value(const char*) = delete;  // would silently pick the bool overload

    template <typename T>
    void member(const char* name, const T& v)
    {
        key(name);
        value(v);
    }

    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }
    // The text with a final line break.
    QByteArray finish();

    // The order keys must come in: code point order, which is UTF-8 byte order.
    static bool keyLess(const QString& a, const QString& b);

private:
    struct Level {
        bool isObject = false;
        int count = 0;
        QByteArray lastKey;
    };
    void beforeElement();
    void writeKey(const QByteArray& utf8);
    void writeString(const QByteArray& utf8);
    void indent(qsizetype depth);

    QByteArray out_;
    QList<Level> levels_;
    QString error_;
};
