#include "PasswordValidator.h"

bool PasswordValidator::isStorable(const QString &password)
{
    for (const QChar c : password) {
        if (c == QLatin1Char('\t') || c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QValidator::State PasswordValidator::validate(QString &input, int &) const
{
    return isStorable(input) ? Acceptable : Invalid;
}
