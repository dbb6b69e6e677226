#include "ui/mainwindow/FormLook.h"

#include <QColor>
#include <QPixmap>
#include <QString>

namespace FormLook {

QFont formFont(bool bold)
{
    QFont font(QStringLiteral("Tahoma"), 8, bold ? QFont::Bold : QFont::Normal);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QIcon iconOr(const QString &path, const QColor &fallback)
{
    QIcon icon(path);
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    // The tray refuses an empty icon; a plain square keeps the program reachable without resources.
    QPixmap square(16, 16);
    square.fill(fallback);
    return QIcon(square);
}

} // namespace FormLook
