#pragma once

#include <QJsonValue>

#include <cmath>
#include <limits>

// A JSON number as a 32-bit signed integer: anything missing, not a number,
// fractional or out of range reads as 0.
inline qint32 jsonInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()) ||
        std::trunc(number) != number)
        return 0;
    return static_cast<qint32>(number);
}
