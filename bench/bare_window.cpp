// The floor bench_coldstart measures the program's start against: a bare Qt Widgets program that
// reads the rows of the list and the nodes of the tree from a text file and shows them in the
// kinds of widgets the main window uses (a menu bar, labels, a search box with a button and a
// check box, the tree, the two-column list, two buttons, a status line), with nothing of ours
// linked in. It logs its start and its first frame as the program does, in the
// same category ("nosolex.startup"), so that the tool reads both alike.
//   bare_window <file>
// The file, UTF-8, one item a line, fields separated by tabs: "T id parent title" for a tree
// node (parent -1 at the top; nodes come before their children) and "R code name" for a list row,
// in list order.

#include "ui/FirstFrameWatch.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <ctime>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(startUpTimeline, "nosolex.startup", QtWarningMsg)

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void stage(const char *name, double when = monotonicMs())
{
    qCInfo(startUpTimeline, "%s %.3f", name, when);
}

class RowModel final : public QAbstractTableModel
{
public:
    std::vector<std::pair<QString, QString>> rows;

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const auto &row = rows[size_t(index.row())];
        return index.column() == 0 ? row.first : row.second;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("Cod") : QStringLiteral("Denumirea maladiei");
    }
};

} // namespace

int main(int argc, char *argv[])
{
    const double started = monotonicMs();
    QApplication app(argc, argv);
    stage("main", started);
    stage("application");
    if (app.arguments().size() != 2)
        return 2;

    QFile file(app.arguments().at(1));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto *list = new RowModel;
    auto *tree = new QStandardItemModel;
    QHash<int, QStandardItem *> nodes;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.value(0) == "R" && fields.size() == 3) {
            list->rows.emplace_back(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]));
        } else if (fields.value(0) == "T" && fields.size() == 4) {
            auto *item = new QStandardItem(QString::fromUtf8(fields[3]));
            item->setEditable(false);
            QStandardItem *parent = nodes.value(fields[2].toInt());
            (parent ? parent : tree->invisibleRootItem())->appendRow(item);
            nodes.insert(fields[1].toInt(), item);
        }
    }
    stage("file-read");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clasificatorul International al Maladiilor"));
    window.menuBar()->addMenu(QStringLiteral("Dictionar"))->addAction(QStringLiteral("Iesire"));
    window.menuBar()->addMenu(QStringLiteral("Editare"))->addAction(QStringLiteral("Copiere"));
    auto *splitter = new QSplitter(&window);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(new QLabel(QStringLiteral("Capitol/subcapitol (grupa)"), left));
    auto *treeView = new QTreeView(left);
    treeView->setHeaderHidden(true);
    treeView->setModel(tree);
    treeView->expand(tree->index(0, 0));
    treeView->setCurrentIndex(tree->index(0, 0));
    leftLayout->addWidget(treeView);
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(new QLabel(QStringLiteral("Cautare (dupa cod sau denumirea maladiei)"), right));
    auto *searchRow = new QHBoxLayout;
    auto *search = new QLineEdit(right);
    searchRow->addWidget(search, 1);
    searchRow->addWidget(new QPushButton(QStringLiteral("»"), right));
    searchRow->addWidget(new QCheckBox(QStringLiteral("termeni inclusi"), right));
    rightLayout->addLayout(searchRow);
    auto *listView = new QTableView(right);
    listView->setModel(list);
    listView->setShowGrid(false);
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->verticalHeader()->hide();
    listView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    listView->horizontalHeader()->setStretchLastSection(true);
    listView->selectRow(0);
    rightLayout->addWidget(listView, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Imprimare lista"), right));
    buttons->addWidget(new QPushButton(QStringLiteral("Setare imprimanta"), right));
    buttons->addStretch();
    rightLayout->addLayout(buttons);
    splitter->setSizes({265, 327});
    window.setCentralWidget(splitter);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Total maladii: %1").arg(list->rows.size())), 1);
    window.resize(600, 454);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    search->setFocus();
    window.show();
    stage("main-window-shown");
    if (startUpTimeline().isInfoEnabled() && window.windowHandle())
        new FirstFrameWatch(window.windowHandle(), listView->viewport(), [] { stage("first-frame"); });
    const int status = app.exec();
    delete tree;
    delete list;
    return status;
}
