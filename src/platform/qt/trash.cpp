/*
 * Moves an entry to the trash with QFile::moveToTrash and reports only success or failure.
 */
#include "trash.h"

#include <QFile>
#include <QString>

namespace corvane::platform {

bool MoveToTrash(const std::string& path) { return QFile::moveToTrash(QString::fromStdString(path)); }

}  // namespace corvane::platform
