#pragma once

#include <QByteArray>

// Turns a password (its wire bytes, already trimmed) into the bytes sent in its place.
// The server keeps exactly what this produces, so the constants and the order of the
// four passes are fixed. The result is one byte longer than the password and may hold
// any byte value, commas and zero bytes included. The argument is left untouched.
QByteArray fnEncryptPwd(const QByteArray &password);
