/*
 * Builds the message text by scanning maximal runs of consecutive indexes, then joining them with
 * commas and a final "and". Example: {0, 2, 5, 6, 7} gives the runs "1", "3" and "6 to 8", and the
 * text "pages 1, 3 and 6 to 8"; {1, 2} gives "pages 2 and 3". An empty list gives "pages " alone.
 */
#include "common/PageList.h"

#include <QStringList>

QString pageListText(const QList<int> &indexes)
{
    QStringList runs;
    for (int i = 0; i < indexes.size();) {
        int j = i;
        while (j + 1 < indexes.size() && indexes[j + 1] == indexes[j] + 1)
            ++j;
        // Two neighbours are named each ("pages 2 and 3"), three or more as a run.
        if (j == i + 1)
            runs << QString::number(indexes[i] + 1) << QString::number(indexes[j] + 1);
        else
            runs << (j == i ? QString::number(indexes[i] + 1)
                            : QStringLiteral("%1 to %2").arg(indexes[i] + 1).arg(indexes[j] + 1));
        i = j + 1;
    }
    if (runs.size() > 1) {
        const QString last = runs.takeLast();
        runs.last() += QStringLiteral(" and ") + last;
    }
    return (indexes.size() == 1 ? QStringLiteral("page ") : QStringLiteral("pages ")) + runs.join(QStringLiteral(", "));
}
