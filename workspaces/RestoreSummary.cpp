#include "workspaces/RestoreSummary.h"

QString RestoreSummary::text() const
{
    QString text = QStringLiteral("%1/%2 windows").arg(windowsRestored).arg(windowsSaved);
    if (foldersSaved > 0)
        text += QStringLiteral(", %1/%2 terminal folders").arg(foldersRestored).arg(foldersSaved);
    if (!missingApplications.isEmpty())
        text += QStringLiteral("; not restored: ") + missingApplications.join(QStringLiteral(", "));
    return text;
}
