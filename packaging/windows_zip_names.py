#!/usr/bin/env python3
"""Rewrites a zip so that Windows 7's own zip support shows its Chinese file
names: each such name is stored in code page 936 (GBK), which Explorer's
compressed folders read on a Chinese Windows, with the UTF-8 name beside it
in an Info-ZIP Unicode Path field, which 7-Zip, WinRAR and unzip read on any
system. (A name stored as UTF-8 with the UTF-8 flag, as CPack writes it, is
shown garbled by Explorer before Windows 10.)

Usage: windows_zip_names.py ZIP            rewrites ZIP in place
       windows_zip_names.py --check ZIP    exits 1 unless ZIP is stored so
"""
import os
import struct
import sys
import tempfile
import zipfile
import zlib

UTF8_NAME_FLAG = 0x800
UNICODE_PATH_FIELD = 0x7075
MADE_BY_DOS = 20  # version 2.0, MS-DOS attributes


def stored_name(name):
    """The name's bytes in the header and its extra field."""
    try:
        return name.encode("ascii"), b""
    except UnicodeEncodeError:
        pass
    local = name.encode("gbk")
    utf8 = name.encode("utf-8")
    field = struct.pack("<HHBI", UNICODE_PATH_FIELD, 5 + len(utf8), 1, zlib.crc32(local)) + utf8
    return local, field


def dos_time(date_time):
    year, month, day, hour, minute, second = date_time
    return (hour << 11) | (minute << 5) | (second // 2), ((year - 1980) << 9) | (month << 5) | day


def rewrite(path):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), suffix=".zip")
    try:
        with os.fdopen(handle, "wb") as out:
            central = []
            for info, data in entries:
                name, extra = stored_name(info.filename)
                directory = info.filename.endswith("/")
                crc = zlib.crc32(data)
                if directory or not data:
                    method, packed = zipfile.ZIP_STORED, data
                else:
                    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
                    method, packed = zipfile.ZIP_DEFLATED, compressor.compress(data) + compressor.flush()
                time, date = dos_time(info.date_time)
                offset = out.tell()
                common = struct.pack("<HHHHIII", 0, method, time, date, crc, len(packed), len(data))
                out.write(struct.pack("<IH", 0x04034B50, 20) + common +
                          struct.pack("<HH", len(name), len(extra)) + name + extra + packed)
                attributes = 0x10 if directory else 0x20  # MS-DOS directory / archive
                central.append(struct.pack("<IHH", 0x02014B50, MADE_BY_DOS, 20) + common +
                               struct.pack("<HHHHHII", len(name), len(extra), 0, 0, 0,
                                           attributes, offset) + name + extra)
            start = out.tell()
            for record in central:
                out.write(record)
            size = out.tell() - start
            out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), size,
                                  start, 0))
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def check(path):
    """Problems with the names of ZIP, one a line; none when it is right."""
    problems = []
    with open(path, "rb") as raw:
        contents = raw.read()
    end = contents.rfind(b"PK\x05\x06")
    if end < 0:
        return ["no end of central directory"]
    count, _, start = struct.unpack_from("<HII", contents, end + 10)
    position = start
    for _ in range(count):
        flags = struct.unpack_from("<H", contents, position + 8)[0]
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", contents, position + 28)
        name = contents[position + 46:position + 46 + name_length]
        extra = contents[position + 46 + name_length:position + 46 + name_length + extra_length]
        position += 46 + name_length + extra_length + comment_length
        if all(byte < 0x80 for byte in name):
            continue
        if flags & UTF8_NAME_FLAG:
            problems.append(f"{name.decode('utf-8', errors='replace')}: stored as UTF-8")
            continue
        shown = name.decode("gbk", errors="replace")
        unicode_names = []
        offset = 0
        while offset + 4 <= len(extra):
            field, length = struct.unpack_from("<HH", extra, offset)
            if field == UNICODE_PATH_FIELD and length > 5 and extra[offset + 4] == 1:
                crc = struct.unpack_from("<I", extra, offset + 5)[0]
                if crc == zlib.crc32(name):
                    unicode_names.append(extra[offset + 9:offset + 4 + length].decode("utf-8"))
            offset += 4 + length
        if unicode_names != [shown]:
            problems.append(f"{shown}: no matching UTF-8 name beside the GBK one")
    return problems


def main():
    arguments = sys.argv[1:]
    if len(arguments) == 2 and arguments[0] == "--check":
        problems = check(arguments[1])
        for problem in problems:
            print(f"windows_zip_names: {problem}", file=sys.stderr)
        sys.exit(1 if problems else 0)
    if len(arguments) != 1:
        sys.exit(__doc__)
    rewrite(arguments[0])


if __name__ == "__main__":
    main()
