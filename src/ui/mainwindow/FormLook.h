#pragma once

#include <QFont>
#include <QIcon>

class QColor;
class QString;

// What the main window and its parts share of their look.
namespace FormLook {

// Tahoma where installed; otherwise the closest sans-serif faces of a Linux desktop.
QFont formFont(bool bold = false);
// The icon at path, or a plain square of the fallback colour where it cannot be drawn.
QIcon iconOr(const QString &path, const QColor &fallback);

} // namespace FormLook
