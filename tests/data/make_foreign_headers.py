#!/usr/bin/env python3
"""Patches the BMP, PBM and icon fixtures whose headers Qt's readers refuse (run from
inside this folder, by make_foreign_files.sh). ImageMagick reads each of them."""
import struct
import subprocess
import tempfile


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


with tempfile.TemporaryDirectory() as tmp:
    # A 6x4 red BMP with one blue pixel, written with the common 40-byte info header ...
    subprocess.run(['convert', '-size', '6x4', 'xc:red', '-fill', 'blue', '-draw', 'point 1 1',
                    '-type', 'TrueColor', 'BMP3:%s/base.bmp' % tmp], check=True)
    bmp = open('%s/base.bmp' % tmp, 'rb').read()
    info, pixels = bmp[14:54], bmp[54:]
    # ... then with the info header grown to other sizes writers use (the new fields 0).
    for size in (44, 52, 56):
        header = struct.pack('<I', size) + info[4:40] + b'\0' * (size - 40)
        offset = 14 + size
        write('bmp_info_header_%d.bmp' % size,
              b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + header + pixels)

    # Two 16x16 and 32x32 icons, with directory entries other writers fill in oddly.
    subprocess.run(['convert', '-size', '16x16', 'xc:red', '-fill', 'blue', '-draw', 'rectangle 0,0 7,7',
                    '%s/a.png' % tmp], check=True)
    subprocess.run(['convert', '-size', '32x32', 'xc:green', '%s/b.png' % tmp], check=True)
    subprocess.run(['convert', '%s/a.png' % tmp, '%s/b.png' % tmp, '%s/icon.ico' % tmp], check=True)
    ico = open('%s/icon.ico' % tmp, 'rb').read()
    odd = bytearray(ico)
    odd[6 + 6:6 + 8] = struct.pack('<H', 3)      # first entry: 3 bits per pixel
    write('ico_entry_bit_count_3.ico', bytes(odd))
    odd = bytearray(ico)
    odd[6 + 3] = 0xff                            # first entry: reserved byte set
    write('ico_entry_reserved_set.ico', bytes(odd))
    odd = bytearray(ico)
    odd[4:6] = struct.pack('<H', 3)              # a third entry the directory has no room for
    write('ico_count_beyond_entries.ico', bytes(odd))

# A whole JPEG with stray bytes before one of its segments (libjpeg skips them).
jpeg = open('jpeg_data_after_end_marker.jpg', 'rb').read()
jpeg = jpeg[:jpeg.index(b'GAINMAP')]
at = jpeg.index(b'\xff\xdb')
write('jpeg_stray_bytes_between_segments.jpg', jpeg[:at] + b'\x00\x11\x22' + jpeg[at:])

# Plain PBM whose bits are not separated (the format allows it).
write('pbm_plain_without_separators.pbm', b'P1\n# 6 x 2\n6 2\n101010\n010101\n')
