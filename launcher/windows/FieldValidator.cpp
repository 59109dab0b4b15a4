/*
 * Runs the field's refusal on each edit: no words accepts the text, any words refuse it and are
 * kept for lastRefusal.
 */
#include "FieldValidator.h"

FieldValidator::FieldValidator(Refusal refusal, QObject *parent) : QValidator(parent), m_refusal(std::move(refusal)) {}

QValidator::State FieldValidator::validate(QString &input, int &) const
{
    const QString words = m_refusal(input);
    if (words.isEmpty())
        return Acceptable;
    m_lastRefusal = words;
    return Invalid;
}
