#pragma once

#include <QString>
#include <QValidator>

#include <functional>

// Refuses what a field's rules refuse, as it is typed; the words for the
// input refused last are kept for the field to show.
class FieldValidator : public QValidator
{
    Q_OBJECT

public:
    // The words for refusing a text; empty when the text is taken.
    using Refusal = std::function<QString(const QString &)>;

    explicit FieldValidator(Refusal refusal, QObject *parent = nullptr);

    QString lastRefusal() const { return m_lastRefusal; }
    State validate(QString &input, int &pos) const override;

private:
    Refusal m_refusal;
    mutable QString m_lastRefusal;
};
