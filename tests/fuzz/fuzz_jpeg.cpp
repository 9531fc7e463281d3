// The JPEG decoder on random bytes, directly and through the picture loader
// that tells the kind by the content. Nothing crashes, reads out of bounds
// or ends the process through libjpeg's error exit, and a decoded image is
// 24-bit with a size.
#include "platform/toolkit/Pictures.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage image = DecodeJpeg(bytes);
    if (!image.isNull()) {
        FUZZ_CHECK(image.format() == QImage::Format_RGB888);
        FUZZ_CHECK(image.width() > 0 && image.height() > 0);
    }
    LoadPicture(bytes);
    return 0;
}
