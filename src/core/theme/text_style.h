#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One named text style: font (family, size, weight, letter spacing), colour and line
// height (a multiple of the font size; 0 = the font's own).
class TextStyle {
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(QString family MEMBER family CONSTANT)
public:
    QString family;
    double size = 14;         // logical pixels
    int weight = 400;         // 100..900
    double letterSpacing = 0; // logical pixels
    double lineHeight = 0;
    QColor color;

    QFont font() const;
    // The same style at another size, weight or colour (letter spacing kept).
    Q_INVOKABLE TextStyle withSize(double px) const;
    Q_INVOKABLE TextStyle withWeight(int w) const;
    Q_INVOKABLE TextStyle withColor(const QColor& c) const;
    Q_INVOKABLE TextStyle withLetterSpacing(double px) const;

    bool operator==(const TextStyle& o) const
    {
        return family == o.family && size == o.size && weight == o.weight && letterSpacing == o.letterSpacing
            && lineHeight == o.lineHeight && color == o.color;
    }
};

Q_DECLARE_METATYPE(TextStyle)
