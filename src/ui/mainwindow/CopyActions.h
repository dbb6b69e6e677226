#pragma once

#include <QObject>

class QPoint;
class QTableView;
class TMainDataModule;

// Copying codes: the disease list's current row, or the details window's disease, by its code or
// by its code and name; and the list's context menu that offers both.
class CopyActions final : public QObject
{
    Q_OBJECT
public:
    // list: the disease list whose rows are copied and whose context menu this shows.
    explicit CopyActions(QTableView *list);

    void setModule(TMainDataModule *module) { m_module = module; }

    void CopyCode(bool withName);
    void CopyDetailsCode(bool withName);
    // The list's context menu at a point of its viewport, for the row under it.
    void ShowListMenu(const QPoint &pos);

signals:
    // What the status line says after a copy.
    void copied(const QString &statusText);

private:
    void copyToClipboard(const QString &text);

    QTableView *m_list;
    TMainDataModule *m_module = nullptr;
};
