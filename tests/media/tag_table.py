#!/usr/bin/python3
"""The songs of the tag reader's differential table, and mutagen's reading
of them.

  tag_table.py write FOLDER UNTAGGED.mp3 PICTURE.png OTHER.png
      writes one song per shape of tag into FOLDER: frames in every
      encoding, version and order, broken ones included, each frame body
      written by mutagen unless mutagen cannot write its shape (UTF-16
      without a byte order mark), the headers laid out here.
  tag_table.py read SONG...
      prints, as one JSON object by file name, what mutagen reads of each
      song in the fields the media controls carry: the first title and
      album, every artist, the track number as mutagen parses it, and the
      picture (the front cover, else the first) in hex; "error" where
      mutagen fails.
"""
import json
import random
import struct
import sys
import zlib
from pathlib import Path

from mutagen.id3 import (APIC, ID3, PIC, TAL, TALB, TIT2, TP1, TPE1, TRCK,
                         TRK, TT2, ID3NoHeaderError)
from mutagen.id3._util import ID3SaveConfig, unsynch

LATIN1, UTF16, UTF16BE, UTF8 = 0, 1, 2, 3
FRONT, OTHER = 3, 0


def body(frame):
    return frame._writeData(ID3SaveConfig(4))


def raw_text(encoding, data):
    """A text frame body mutagen would not write: the encoding byte and the
    bytes as given."""
    return bytes([encoding]) + data


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def frame(version, ident, data, size=None, flags=0, plain_size=False):
    size = len(data) if size is None else size
    if version == 2:
        return ident + struct.pack(">I", size)[1:] + data
    packed = synchsafe(size) if version == 4 and not plain_size else struct.pack(">I", size)
    return ident + packed + struct.pack(">H", flags) + data


def tag(version, frames, flags=0, padding=32, extended=b""):
    data = extended + b"".join(frames) + b"\0" * padding
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(data)) + data


def id3v1(title, artist, album, comment, track=None):
    field = lambda b, n: b[:n].ljust(n, b"\0")
    tail = field(comment, 30) if track is None else field(comment, 28) + b"\0" + bytes([track])
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"2024" + tail + b"\x0c"


def noise_png(size):
    """A PNG of size x size pixels of noise, which does not compress: some
    75 KB at 160, the size of a real cover, so that the frame's size takes
    all its bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    noise = random.Random(size)
    rows = b"".join(b"\0" + bytes(noise.randrange(256) for _ in range(3 * size)) for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def shapes(picture, other):
    # Bytes that need unsynchronising: a JPEG's start, 0xFF before 0x00 and
    # before a byte of 0xE0 and up.
    jpeg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\xff\x00\xff\xff\xe1" * 8 + b"\xff\xd9"
    frames_of = lambda version, *frames: [frame(version, ident, data) for ident, data in frames]
    v23 = lambda *frames: frames_of(3, *frames)
    v24 = lambda *frames: frames_of(4, *frames)
    jpeg_picture = body(APIC(encoding=LATIN1, mime="image/jpeg", type=FRONT, desc="", data=jpeg))
    cover = noise_png(160)
    lavf = "Tony Hawk VS Ninja"
    seven = [frame(3, b"TPE1", body(TPE1(encoding=LATIN1, text=[f"artist{i}"]))) for i in range(1, 8)]
    return {
        "utf16-bom": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=UTF16, text=["春天的歌"]))),
            (b"TPE1", body(TPE1(encoding=UTF16, text=["Grönemeyer"]))),
            (b"TALB", body(TALB(encoding=UTF16, text=["四季"]))),
            (b"TRCK", body(TRCK(encoding=UTF16, text=["5/12"]))))),
        "utf16-le-no-bom": tag(3, v23(
            (b"TIT2", raw_text(UTF16, lavf.encode("utf-16-le"))),
            (b"TPE1", raw_text(UTF16, "Lavf Band".encode("utf-16-le"))),
            (b"TALB", raw_text(UTF16, "夜曲".encode("utf-16-le"))))),
        "utf16-be-no-bom": tag(3, v23(
            (b"TIT2", raw_text(UTF16, lavf.encode("utf-16-be"))),
            (b"TPE1", raw_text(UTF16, "青柚乐队".encode("utf-16-be"))),
            (b"TALB", raw_text(UTF16, "Big End".encode("utf-16-be"))))),
        "utf16be-v24": tag(4, v24(
            (b"TIT2", body(TIT2(encoding=UTF16BE, text=["冬日"]))),
            (b"TPE1", body(TPE1(encoding=UTF16BE, text=["Sigur Rós"]))),
            (b"TRCK", body(TRCK(encoding=UTF16BE, text=["4"]))))),
        "utf8-v24-several-values": tag(4, v24(
            (b"TIT2", body(TIT2(encoding=UTF8, text=["晴天", "Sunny Day"]))),
            (b"TPE1", body(TPE1(encoding=UTF8, text=["青柚乐队", "小柚", "Ólafur"]))),
            (b"TALB", body(TALB(encoding=UTF8, text=["Vol. 2"]))),
            (b"TRCK", body(TRCK(encoding=UTF8, text=[" 07 /12"]))))),
        "seven-artist-frames": tag(3, v23((b"TIT2", body(TIT2(encoding=LATIN1, text=["Seven"])))) + seven),
        "latin1": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=LATIN1, text=["Café"]))),
            (b"TPE1", body(TPE1(encoding=LATIN1, text=["Françoise Hardy"]))),
            (b"TALB", body(TALB(encoding=LATIN1, text=["À la carte"]))),
            (b"TRCK", body(TRCK(encoding=LATIN1, text=["3"]))))),
        "gbk-in-latin1": tag(3, v23(
            (b"TIT2", raw_text(LATIN1, "夏夜".encode("gbk"))),
            (b"TPE1", raw_text(LATIN1, "青柚乐队".encode("gbk"))),
            (b"TALB", raw_text(LATIN1, "四季".encode("gbk"))))),
        "utf8-in-latin1": tag(3, v23(
            (b"TIT2", raw_text(LATIN1, "サンプル".encode("utf-8"))),
            (b"TPE1", raw_text(LATIN1, "Björk".encode("utf-8"))))),
        "windows-1252-in-latin1": tag(3, v23(
            (b"TIT2", raw_text(LATIN1, "“Quoted” – 5 €".encode("cp1252"))),)),
        "v22-pic": tag(2, frames_of(2,
            (b"TT2", body(TT2(encoding=UTF16, text=["Old Format"]))),
            (b"TP1", body(TP1(encoding=LATIN1, text=["Archive Band"]))),
            (b"TAL", body(TAL(encoding=LATIN1, text=["Archive"]))),
            (b"TRK", body(TRK(encoding=LATIN1, text=["9/10"]))),
            (b"PIC", body(PIC(encoding=LATIN1, mime="PNG", type=FRONT, desc="", data=cover))))),
        "v23-unsynchronised": tag(3, [unsynch.encode(b"".join(v23(
            (b"TIT2", body(TIT2(encoding=UTF16, text=["ÿ Unsynced"]))),
            (b"APIC", jpeg_picture))))],
            flags=0x80),
        "v24-unsynchronised-frames": tag(4, [
            frame(4, b"TIT2", body(TIT2(encoding=LATIN1, text=["Frame Unsync"]))),
            # Unsynchronised, after the size it had before.
            frame(4, b"APIC", synchsafe(len(jpeg_picture)) + unsynch.encode(jpeg_picture), flags=0x0003)]),
        "v23-extended-header": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=LATIN1, text=["Extended"]))),
            (b"TPE1", body(TPE1(encoding=LATIN1, text=["Header"])))),
            flags=0x40, extended=struct.pack(">IHI", 6, 0, 32)),
        "v24-extended-header": tag(4, v24(
            (b"TIT2", body(TIT2(encoding=UTF8, text=["Extended Four"]))),
            (b"TRCK", body(TRCK(encoding=UTF8, text=["2"])))),
            flags=0x40, extended=synchsafe(6) + b"\x01\x00"),
        "v24-plain-frame-sizes": tag(4, [
            frame(4, b"TIT2", body(TIT2(encoding=LATIN1, text=["Long " * 40])), plain_size=True),
            frame(4, b"TPE1", body(TPE1(encoding=LATIN1, text=["Plain Sizes"])), plain_size=True)]),
        "two-tags": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=LATIN1, text=["First Tag"]))),
            (b"APIC", body(APIC(encoding=LATIN1, mime="image/png", type=FRONT, desc="", data=cover)))))
        + tag(3, v23((b"TIT2", body(TIT2(encoding=LATIN1, text=["Second Tag"])))), padding=64),
        "bad-frame-id": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=LATIN1, text=["Good Title"]))),
            (b"Date", b"2024-01-01"),
            (b"TPE1", body(TPE1(encoding=LATIN1, text=["Good Artist"]))),
            (b"TALB", body(TALB(encoding=LATIN1, text=["Good Album"]))))),
        "frame-overruns-tag": tag(3, v23(
            (b"TPE1", body(TPE1(encoding=LATIN1, text=["Before"])))) + [
            frame(3, b"TIT2", body(TIT2(encoding=LATIN1, text=["Overrun"])), size=9)], padding=0),
        "pictures-front-after-other": tag(3, v23(
            (b"TIT2", body(TIT2(encoding=LATIN1, text=["Pictures"]))),
            (b"APIC", body(APIC(encoding=UTF16, mime="image/png", type=OTHER, desc="back", data=other))),
            (b"APIC", body(APIC(encoding=UTF16, mime="image/png", type=FRONT, desc="front", data=picture))))),
        "picture-unknown-format": tag(3, v23(
            (b"APIC", body(APIC(encoding=LATIN1, mime="image/x-none", type=FRONT, desc="a", data=b"no picture"))),
            (b"APIC", body(APIC(encoding=LATIN1, mime="image/png", type=OTHER, desc="b", data=other))))),
        "id3v1-latin1": id3v1("Évora".encode("latin-1"), b"Cesaria", b"Mar Azul", b"Recorded live at the Olympia!!"),
        "id3v1.1-gbk": id3v1("秋风".encode("gbk"), "青柚乐队".encode("gbk"), "四季".encode("gbk"), b"", 5),
        "id3v1.1-utf8": id3v1("サンプルのタイトル".encode("utf-8"), "歌手".encode("utf-8"), b"Album", b"", 11),
        "id3v2-and-id3v1": tag(3, v23((b"TIT2", body(TIT2(encoding=LATIN1, text=["From Two"]))))),
    }


def write(folder, song, picture, other):
    folder.mkdir(parents=True, exist_ok=True)
    for name, tagged in shapes(picture, other).items():
        if name.startswith("id3v1"):
            data = song + tagged
        elif name == "id3v2-and-id3v1":
            data = tagged + song + id3v1(b"Not This", b"From One", b"Album One", b"", 8)
        else:
            data = tagged + song
        (folder / (name + ".mp3")).write_bytes(data)


def reading(path):
    try:
        tags = ID3(path)
    except ID3NoHeaderError:
        tags = {}
    except Exception as e:
        return {"error": str(e)}

    def values(key):
        found = tags.get(key)
        return [str(v) for v in found.text if str(v)] if found else []

    try:
        track = +tags["TRCK"]
    except (KeyError, ValueError):
        track = 0
    pictures = tags.getall("APIC") if tags else []
    cover = next((p for p in pictures if p.type == FRONT), pictures[0] if pictures else None)
    return {
        "title": (values("TIT2") or [""])[0],
        "artists": values("TPE1"),
        "album": (values("TALB") or [""])[0],
        "track": track,
        "cover": cover.data.hex() if cover else "",
    }


def main():
    if sys.argv[1] == "write":
        folder, song, picture, other = (Path(a) for a in sys.argv[2:6])
        write(folder, song.read_bytes(), picture.read_bytes(), other.read_bytes())
    else:
        json.dump({Path(p).name: reading(p) for p in sys.argv[2:]}, sys.stdout, ensure_ascii=False)


main()
