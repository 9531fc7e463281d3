// Lists the .mp3 files of one folder as the player does at start, and
// prints how long it took and what it cost in memory, one "key value" line
// per figure:
//   qy-scan-list [--repeat N] FOLDER      scan alone, and scan into a shown list
//   qy-scan-list --show [--quit] FOLDER   one scan into a list, then show it
//                                         and stay until the window is closed,
//                                         or with --quit end once it is shown

#include "bench/ResidentMemory.h"
#include "platform/files/FileSearch.h"
#include "platform/toolkit/controls/ListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// What the player keeps with each item: the folder it was listed from and
// the name's bytes.
struct ItemData {
    QByteArray folder;
    QByteArray name;
};

const QString kSuffix = QStringLiteral(".mp3");

double residentMiB()
{
    return double(residentKiB()) / 1024.0;
}

double peakMiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int scanOnly(const QByteArray& folder)
{
    FileSearch search;
    int count = 0;
    for (FoundName name = search.FindFirst(folder, kSuffix); !name.isEmpty(); name = search.FindNext())
        ++count;
    search.Close();
    return count;
}

int scanInto(ListBox* list, const QByteArray& folder)
{
    FileSearch search;
    for (FoundName name = search.FindFirst(folder, kSuffix); !name.isEmpty(); name = search.FindNext())
        list->AddListItem(name.text, QVariant::fromValue(ItemData{folder, name.bytes}));
    search.Close();
    return list->GetListItemCount();
}

} // namespace

Q_DECLARE_METATYPE(ItemData)

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 5;
    bool show = false;
    bool quit = false;
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--repeat") && !args.isEmpty())
            repeat = std::max(1, args.takeFirst().toInt());
        else if (option == QStringLiteral("--show"))
            show = true;
        else if (option == QStringLiteral("--quit"))
            quit = true;
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: qy-scan-list [--repeat N | --show [--quit]] FOLDER\n");
        return 2;
    }
    const QByteArray folder = QFile::encodeName(args.first());

    QWidget window;
    window.setWindowTitle(QStringLiteral("qy-scan-list"));
    window.resize(400, 600);
    auto* layout = new QVBoxLayout(&window);

    if (show) {
        // As the player starts: the list is filled, then the window shown.
        QWidget* view = ListBox::Create(&window);
        layout->addWidget(view);
        scanInto(view->findChild<ListBox*>(), folder);
        window.show();
        if (quit)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }

    window.show();
    QApplication::processEvents();
    // The first fill runs before anything else has grown the heap, so the
    // growth it causes is the cost of the listed names.
    std::vector<double> fillMs;
    double listMiB = 0;
    int count = 0;
    for (int i = 0; i < repeat; ++i) {
        const double before = residentMiB();
        QElapsedTimer timer;
        timer.start();
        QWidget* view = ListBox::Create(&window);
        layout->addWidget(view);
        count = scanInto(view->findChild<ListBox*>(), folder);
        // Until the list is laid out and painted.
        QApplication::processEvents();
        view->repaint();
        fillMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (i == 0)
            listMiB = residentMiB() - before;
        delete view;
    }
    std::printf("names %d\n", count);
    std::printf("scan_and_fill_ms %.1f\n", median(fillMs));
    std::printf("list_memory_mib %.1f\n", listMiB);

    std::vector<double> scanMs;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        scanOnly(folder);
        scanMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("scan_ms %.1f\n", median(scanMs));
    std::printf("peak_rss_mib %.1f\n", peakMiB());
    return 0;
}
