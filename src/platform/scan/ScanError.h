#pragma once

#include <QString>

// What went wrong in the scanning control, in the shape the program's error report reads:
// the control's own error number (1000 a device error, 1004 a cancel, 1001 any other
// failure such as no scanner at all), and for a device error the device's status number
// and text.
struct ScanError {
    static constexpr int kNone = 0;
    static constexpr int kDeviceError = 1000;
    static constexpr int kGeneralFailure = 1001;
    static constexpr int kCancelled = 1004;

    int number = kNone;
    QString source = QStringLiteral("ScanControl.Twain.1");
    int errorCode = 0;        // SANE status number of a device error
    QString errorString;      // its text (sane_strstatus)
    QString description;

    bool isError() const { return number != kNone; }
    // A user's cancel ends a command without a word.
    bool isQuiet() const { return number == kCancelled; }

    // The text the error report shows: empty for a cancel, "Error <code>: <text>" for a
    // device error, the description otherwise.
    QString userMessage() const
    {
        if (number == kNone || number == kCancelled)
            return {};
        if (number == kDeviceError)
            return QStringLiteral("Error %1: %2").arg(errorCode).arg(errorString);
        return description;
    }

    static ScanError cancelled();
    // status is a SANE_Status: a cancel, or a device error whose text is SANE's own
    // (sane_strstatus). detail, when given, only lengthens the description.
    static ScanError fromSaneStatus(int status, const QString &detail = {});
    static ScanError failure(const QString &description);
};
