#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// A JPEG file decoded by libjpeg into a 24-bit image of its own size; a null
// image when the data is not a JPEG that decodes.
QImage DecodeJpeg(const QByteArray& data);

// The first image of an ICO file made into a bitmap of its size: first
// filled with pure white, then the icon drawn onto it with its transparency,
// so transparent pixels become white and half-transparent ones a blend with
// white. A null image when the data is not an ICO file.
QImage IconToBitmap(const QByteArray& data);

// Every image of an ICO file, as one icon of several sizes.
QIcon IconFromIco(const QByteArray& data);

// A picture recognised by its content (JPEG or ICO) and turned into a bitmap
// as above; a null image for anything else.
QImage LoadPicture(const QByteArray& data);
