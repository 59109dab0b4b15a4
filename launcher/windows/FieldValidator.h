#pragma once

#include <QValidator>

// Refuses what the settings store cannot keep in a password: a TAB (it
// separates the four stored passwords) or a character above U+00FF (the
// scrambler keeps one byte per character).
class PasswordValidator : public QValidator
{
    Q_OBJECT

public:
    explicit PasswordValidator(QObject *parent = nullptr) : QValidator(parent) {}

    static bool isStorable(const QString &password);
    State validate(QString &input, int &pos) const override;
};
