#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace TestSupport {

// Stands in for the system's browser and mail program: keeps every address handed over. Install
// with QDesktopServices::setUrlHandler(scheme, &catcher, "open").
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace TestSupport
