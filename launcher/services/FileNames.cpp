/*
 * Decides whether a name can be one plain path element, rejecting empty and dot names, separators,
 * colons, control characters and Windows device names.
 */
#include "FileNames.h"

#include <QString>
#include <QStringList>

namespace {

bool isReservedDeviceName(const QString &name)
{
    // The part before the first dot, upper-cased and without trailing blanks: "con .txt" gives
    // "CON"; with no dot, indexOf gives -1 and the whole name is kept.
    QString base = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    // COM and LPT followed by a digit or superscript one, two or three are device names too.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar last = base.at(3);
        return (last >= QLatin1Char('0') && last <= QLatin1Char('9')) || last == QChar(0x00B9) ||
               last == QChar(0x00B2) || last == QChar(0x00B3);
    }
    return false;
}

} // namespace

namespace fileNames {

bool isPlain(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Each character is checked, so a separator anywhere makes the name more than one element.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return !isReservedDeviceName(name);
}

} // namespace fileNames
