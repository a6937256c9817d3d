#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One short notice for the toast overlay: what it says and which theme colours it uses
// (as ThemeColors role names, so the overlay follows the theme in force).
class ToastRecord {
    Q_GADGET
    QML_VALUE_TYPE(toastRecord)
    Q_PROPERTY(quint64 id MEMBER id CONSTANT)
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString iconColorRole MEMBER iconColorRole CONSTANT)
    Q_PROPERTY(QString titleColorRole MEMBER titleColorRole CONSTANT)
    Q_PROPERTY(QString textColorRole MEMBER textColorRole CONSTANT)
    Q_PROPERTY(int durationMs MEMBER durationMs CONSTANT)
public:
    enum class Kind { Error, Success };
    Q_ENUM(Kind)

    quint64 id = 0; // increases with every toast
    Kind kind = Kind::Error;
    QString icon; // rounded icon font glyph name
    QString title;
    QString text;
    QString iconColorRole;
    QString titleColorRole = QStringLiteral("textPrimary");
    QString textColorRole = QStringLiteral("textSecondary");
    int durationMs = 3000; // closes itself after this long

    bool operator==(const ToastRecord&) const = default;
};
Q_DECLARE_METATYPE(ToastRecord)
