/*
 * Asks the CUPS server whether a queue exists and accepts jobs, and whether the last request made
 * on this thread succeeded, and turns either answer into a reason text, empty when there is
 * nothing to report.
 */
#include "platform/print/PrintQueue.h"

#include <cups/cups.h>

namespace print {
namespace {

QString reasonOfLastRequest()
{
    const char *text = cupsLastErrorString();
    // A missing or empty error text falls back to a general reason.
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("the print server refused it");
}

} // namespace

QString queueRefusal(const QString &printer)
{
    const QByteArray name = printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    // Everything after the first slash is the instance; with no slash it is empty and nullptr asks
    // for the default instance.
    const QByteArray instance = printer.section(QLatin1Char('/'), 1).toUtf8();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return reasonOfLastRequest();
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // An absent option counts as accepting; only the exact text "false" refuses.
    const bool refuses = accepting && qstrcmp(accepting, "false") == 0;
    cupsFreeDests(1, dest);
    return refuses ? QStringLiteral("it does not accept jobs.") : QString();
}

QString lastRequestRefusal()
{
    // Statuses above the last success status CUPS names count as a refusal.
    return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? reasonOfLastRequest() : QString();
}

} // namespace print
