/*
 * Builds the three kinds of ScanError: a user's cancel, a SANE status turned into a device error,
 * and a general failure.
 */
#include "platform/scan/ScanError.h"

#include <sane/sane.h>

ScanError ScanError::cancelled()
{
    ScanError e;
    e.number = kCancelled;
    e.errorCode = SANE_STATUS_CANCELLED;
    e.errorString = QString::fromLocal8Bit(sane_strstatus(SANE_STATUS_CANCELLED));
    e.description = QStringLiteral("Scanning was cancelled");
    return e;
}

ScanError ScanError::fromSaneStatus(int status, const QString &detail)
{
    // A good status gives an empty error (kNone), so callers can test isError().
    if (status == SANE_STATUS_GOOD)
        return {};
    if (status == SANE_STATUS_CANCELLED)
        return cancelled();
    ScanError e;
    e.number = kDeviceError;
    e.errorCode = status;
    e.errorString = QString::fromLocal8Bit(sane_strstatus(static_cast<SANE_Status>(status)));
    // userMessage() reads errorCode and errorString, so they must be set first; the detail only
    // follows in parentheses.
    e.description = detail.isEmpty() ? e.userMessage() : QStringLiteral("%1 (%2)").arg(e.userMessage(), detail);
    return e;
}

ScanError ScanError::failure(const QString &description)
{
    ScanError e;
    e.number = kGeneralFailure;
    // An empty description is replaced so a failure never shows a blank message.
    e.description = description.isEmpty() ? QStringLiteral("Unknown scanner error") : description;
    return e;
}
