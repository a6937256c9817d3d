#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The shipped font families, loaded from the resources once. The family names are
// those the font files declare, read at load time (they may differ from the names the
// packages are published under); a family that fails to load falls back to its name.
class AppFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString display READ display CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString mono READ mono CONSTANT)
    Q_PROPERTY(QString icons READ icons CONSTANT)
public:
    static AppFonts& instance();
    static AppFonts* create(QQmlEngine*, QJSEngine*);

    QString display() const { return _display; }
    QString body() const { return _body; }
    QString mono() const { return _mono; }
    QString icons() const { return _icons; }

private:
    AppFonts();
    static QString load(const QStringList& files, const QString& fallback);

    QString _display, _body, _mono, _icons;
};
