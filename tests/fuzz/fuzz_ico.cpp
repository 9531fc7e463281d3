// The ICO decoders on random bytes: the first image as a bitmap on white,
// every image as a multi-size icon, and the picture loader that tells the
// kind by the content. Nothing crashes or reads out of bounds, and a
// decoded bitmap is 32-bit RGB on white with a size an icon can have.
#include "platform/toolkit/Pictures.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // IconFromIco makes a QIcon, which needs the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage bitmap = IconToBitmap(bytes);
    if (!bitmap.isNull()) {
        FUZZ_CHECK(bitmap.format() == QImage::Format_RGB32);
        FUZZ_CHECK(bitmap.width() > 0 && bitmap.height() > 0);
    }
    IconFromIco(bytes);
    const QImage picture = LoadPicture(bytes);
    FUZZ_CHECK(picture.isNull() || picture.format() == QImage::Format_RGB32 ||
               picture.format() == QImage::Format_RGB888);
    return 0;
}
