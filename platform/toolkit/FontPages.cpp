#include "platform/toolkit/FontPages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/mman.h>

namespace {

bool isFontFile(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    for (const char* ext : {".ttf", ".ttc", ".otf", ".otc"})
        if (strcasecmp(dot, ext) == 0)
            return true;
    return false;
}

} // namespace

size_t ReleaseFontPages()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    size_t released = 0;
    char line[4096 + 128];
    bool lineStart = true;
    while (std::fgets(line, sizeof line, maps)) {
        // A line longer than the buffer (a very long path) comes in pieces;
        // only a piece that starts a line is parsed.
        const bool startsLine = lineStart;
        lineStart = std::strchr(line, '\n') != nullptr;
        if (!startsLine || !lineStart)
            continue;
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt == 0
            || end <= start)
            continue;
        char* path = line + pathAt;
        path[std::strcspn(path, "\n")] = '\0';
        // Only a private mapping that cannot be written holds nothing but
        // the file's own bytes; dropping a written private page would lose
        // what was written.
        if (std::strcmp(perms, "r--p") != 0 || !isFontFile(path))
            continue;
        if (madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
            released += end - start;
    }
    std::fclose(maps);
    return released;
}

void ReleaseFontPagesSoon()
{
    // The timer belongs to the application object and goes with it.
    static QPointer<QTimer> timer;
    if (!QCoreApplication::instance())
        return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] { ReleaseFontPages(); });
    }
    if (!timer->isActive())
        timer->start();
}
