/*
 * Status holds a user-facing error message, where an empty message means success. Result<T> pairs
 * an optional value with a Status, and ok() depends only on whether the value is present.
 */
#pragma once

#include <QString>
#include <optional>
#include <utility>

// The outcome of an operation that can fail with a message for the user.
class Status {
public:
    Status() = default;
    // An empty message is replaced, so that any failure still reports not ok().
    static Status failure(QString message) { Status s; s.m_error = std::move(message); if (s.m_error.isEmpty()) s.m_error = QStringLiteral("Unknown error"); return s; }
    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error; }

private:
    QString m_error;
};

// A value, or the message saying why there is none.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    // A Result built from an ok Status is not ok() either, and its error() is empty.
    Result(Status failure) : m_status(std::move(failure)) {}
    static Result failure(QString message) { return Result(Status::failure(std::move(message))); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_status.error(); }
    // Only call this after ok(): on a failure the optional is empty.
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    Status status() const { return m_status; }

private:
    std::optional<T> m_value;
    Status m_status;
};
