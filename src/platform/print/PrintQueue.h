#pragma once

#include <QString>

// The print server's side of a print: whether a queue takes jobs, and whether it took the
// one handed to it. Qt's printer hands the finished document to CUPS and says nothing of
// the answer, so a queue that has been removed or refuses jobs would lose the document
// without a word.
namespace print {

// Why the queue `printer` (a CUPS destination, "name" or "name/instance") cannot take a
// job now, or an empty text when it can: it is no longer there (removed, its server gone)
// or it does not accept jobs. Asks the print server.
QString queueRefusal(const QString &printer);

// Why the print server refused the last request this thread made of it (the job Qt's
// printer submitted when its painter ended), or an empty text when it took it.
QString lastRequestRefusal();

} // namespace print
