#pragma once

#include <QString>
#include <QStringList>

// Host and folder of the WHO's online ICD-10 volume 1 (2003 edition).
inline constexpr const char *ReferenceBaseUrl = "http://www3.who.int/icd/vol1htm2003/";

// The table of three-character category codes and the online page of each one's group.
class TCodeArray final
{
public:
    TCodeArray();
    ~TCodeArray();

    void AddPair(const QString &code, const QString &page);
    QString FindPage(const QString &code) const;

    const QStringList &codes() const { return Codes; }
    const QStringList &pages() const { return Pages; }

private:
    QStringList Codes;
    QStringList Pages;
};

// The online reference address of a disease code such as "A01.0".
QString BuildReferenceUrl(const QString &code);
// The same address in a copy of the 2003 volume that an institution serves at baseUrl (its folder,
// ending in a slash), in place of the WHO's retired one.
QString BuildReferenceUrl(const QString &code, const QString &baseUrl);

// The WHO's ICD-10 2019 browser, which shows the edition the database holds.
inline constexpr const char *BrowserBaseUrl = "https://icd.who.int/browse10/2019/en#/";
// The 2019 browser's page of a category or subcategory code as the list shows it ("A01.0", "A15").
QString BuildBrowserUrl(const QString &code);
