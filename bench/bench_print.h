#pragma once

#include <QString>

// sorvane_bench --print FILE OUT.pdf: FILE opened in the main window (offscreen) and every
// page printed to the PDF file OUT.pdf through File, Print, as a user prints it with a PDF
// printer chosen in the print dialog. Prints one JSON line: pages, print_ms (from the
// command to the finished file), long_work_jobs (the hand-overs to a worker and back it
// took), pdf_kb (the file's size) and peak_mb. Returns the exit code.
int runPrintBench(const QString &file, const QString &pdf);
