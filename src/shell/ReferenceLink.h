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
