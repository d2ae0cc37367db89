#pragma once

#include <QLocale>

// Makes locale the one the program shows and reads numbers in, for the life of this
// object, and then puts back the one before.
class UsersLocale {
public:
    explicit UsersLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~UsersLocale() { QLocale::setDefault(m_before); }
    UsersLocale(const UsersLocale &) = delete;
    UsersLocale &operator=(const UsersLocale &) = delete;

    static QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

private:
    QLocale m_before;
};
