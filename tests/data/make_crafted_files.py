#!/usr/bin/env python3
"""Writes the hand-crafted fixtures of this folder (run from inside it).

Each file is named after what it is or what it breaks; the readers must recognise the
good ones and turn every bad one away with a message, quickly and without a large
allocation. The JPEG fixture starts from a small file made with ImageMagick's convert.
"""
import struct
import subprocess
import zlib


def pcx_header(xmax, ymax, bpp=1, planes=1, bpl=None, version=5):
    if bpl is None:
        bpl = ((xmax + 1) * bpp + 15) // 16 * 2
    h = struct.pack('<BBBBHHHHHH', 0x0A, version, 1, bpp, 0, 0, xmax, ymax, 200, 200)
    h += b'\0' * 48 + bytes([0, planes]) + struct.pack('<HH', bpl, 1) + b'\0' * 58
    assert len(h) == 128
    return h


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)


def dcx(offsets, tail):
    return struct.pack('<I', 987654321) + b''.join(struct.pack('<I', o) for o in offsets) + b'\0\0\0\0' + tail


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def good_files():
    # Placeable WMF: a red rectangle on a 100 x 50 unit page.
    def rec(func, *params):
        return struct.pack('<IH', 3 + len(params), func) + b''.join(struct.pack('<h', p) for p in params)
    brush = struct.pack('<IH', 7, 0x02FC) + struct.pack('<HIH', 0, 0x000000FF, 0)
    records = rec(0x020B, 0, 0) + rec(0x020C, 50, 100) + brush + rec(0x012D, 0) + rec(0x041B, 40, 90, 10, 10) + rec(0)
    meta = struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(records)) // 2, 1, 7, 0)
    head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 50, 96, 0)
    checksum = 0
    for word in struct.unpack('<10H', head[:20]):
        checksum ^= word
    write('red_rectangle.wmf', head + struct.pack('<H', checksum) + meta + records)

    # Utah RLE: 4 x 2 grey, one literal row and one run.
    hdr = b'\x52\xcc' + struct.pack('<hhhh', 0, 0, 4, 2) + bytes([0, 1, 8, 0, 0])
    ops = bytes([2, 0, 5, 3, 0, 85, 170, 255, 1, 1, 2, 0, 6, 3, 128, 0, 7, 0])
    write('grey_4x2.rle', hdr + ops)

    # WPG level 1: a 16 x 4 bitonal bitmap.
    def wpg_record(kind, body):
        return bytes([kind, len(body)]) + body
    header = b'\xffWPC' + struct.pack('<IBBBBHH', 16, 1, 0x16, 1, 0, 0, 0)
    start = wpg_record(0x0F, bytes([1, 0]) + struct.pack('<HH', 16 * 75, 4 * 75))
    raster = bytes([2, 0xF0, 0x0F, 2, 0x0F, 0xF0, 0x82, 0xFF, 0x82, 0x00])
    bitmap = wpg_record(0x0B, struct.pack('<HHHHH', 16, 4, 1, 75, 75) + raster)
    write('bitonal_16x4.wpg', header + start + bitmap + wpg_record(0x10, b''))

    # A fax page whose width is not a whole number of bytes, inked up to its last pixel:
    # its thumbnail once read and wrote past the end of the column sums.
    subprocess.run(['convert', '-size', '2001x50', 'xc:white', '-fill', 'black',
                    '-draw', 'rectangle 1990,0 2000,49', '-draw', 'rectangle 0,10 30,20',
                    '-monochrome', '-compress', 'Group4', 'g4_2001x50_ink_in_last_partial_byte.tif'], check=True)


def bad_files():
    # A line of 4 bytes cannot hold 100 one-bit pixels.
    write('pcx_width_exceeds_bytes_per_line.pcx', pcx_header(99, 9, bpl=4) + bytes([0xC4, 0]) * 10)
    # 60000 x 60000 at 24 bits: 10.8 GB of pixels declared in a 200-byte file.
    write('pcx_huge_dimensions.pcx', pcx_header(59999, 59999, bpp=8, planes=3) + bytes([0xFF, 0]) * 36)
    # The whole header, then a few bytes of a 1000-line picture.
    write('pcx_truncated_data.pcx', pcx_header(799, 999, bpp=8, planes=3) + bytes([0xC1, 7]) * 20)

    page = pcx_header(7, 7) + bytes([0xC1, 0xFF]) * 8 + bytes([0xC1, 0x00]) * 8
    write('dcx_offset_beyond_eof.dcx', dcx([16, 999999], page))
    write('dcx_offsets_out_of_order.dcx', dcx([16 + len(page), 16], page + page))
    write('dcx_no_pages.dcx', dcx([], page))
    write('dcx_offset_inside_table.dcx', dcx([4, 16], page))

    write('png_huge_dimensions.png', b'\x89PNG\r\n\x1a\n'
          + chunk(b'IHDR', struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0))
          + chunk(b'IDAT', zlib.compress(b'\0' * 1000)) + chunk(b'IEND', b''))

    write('gif_huge_dimensions.gif', b'GIF89a' + struct.pack('<HHBBB', 65535, 65535, 0x80, 0, 0)
          + b'\0\0\0\xff\xff\xff' + b'\x2c' + struct.pack('<HHHHB', 0, 0, 65535, 65535, 0)
          + b'\x02\x02\x44\x01\x00\x3b')

    info = struct.pack('<IiiHHIIiiII', 40, 100000, 100000, 1, 24, 0, 0, 2835, 2835, 0, 0)
    write('bmp_huge_dimensions.bmp', b'BM' + struct.pack('<IHHI', 14 + 40 + 16, 0, 0, 54) + info + b'\0' * 16)

    subprocess.run(['convert', '-size', '16x16', 'xc:red', '/tmp/sorvane_small.jpg'], check=True)
    jpg = bytearray(open('/tmp/sorvane_small.jpg', 'rb').read())
    sof = jpg.find(b'\xff\xc0')
    struct.pack_into('>HH', jpg, sof + 5, 65500, 65500)
    write('jpeg_huge_dimensions.jpg', bytes(jpg))

    # Memory bombs: a few bytes that once made a decoder take gigabytes.
    # A 64048 x 3434 logical screen around a 1 x 1 picture: the reader draws every frame on
    # a canvas the size of the screen.
    write('gif_screen_64048x3434_beyond_budget.gif', b'GIF89a' + struct.pack('<HHBBB', 64048, 3434, 0x80, 0, 0)
          + b'\0\0\0\xff\xff\xff' + b'\x2c' + struct.pack('<HHHHB', 0, 0, 1, 1, 0)
          + b'\x02\x02\x44\x01\x00\x3b')
    # A text chunk declaring 1.7 GB in a file of a few dozen bytes: libpng takes the
    # declared length before it reads.
    png_start = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
    write('png_text_chunk_declares_1_7_gb.png', png_start + struct.pack('>I', 1700000000) + b'tEXtComment\0'
          + b'x' * 16)
    # A compressed text chunk of 9 MB of blanks in 9 kB.
    write('png_ztxt_inflates_to_9_mb.png', png_start
          + chunk(b'zTXt', b'Comment\0\0' + zlib.compress(b' ' * (9 << 20), 9))
          + chunk(b'IDAT', zlib.compress(b'\0\0\0\0')) + chunk(b'IEND', b''))
    # A small progressive JPEG whose frame header declares 20000 x 20000: libjpeg keeps
    # every coefficient of a progressive frame (1.2 GB here) besides the picture.
    for name, sampling in [('jpeg_progressive_declares_20000x20000.jpg', '1x1'),
                           ('jpeg_progressive_subsampled_declares_20000x20000.jpg', '2x2')]:
        subprocess.run(['convert', '-size', '16x16', 'xc:red', '-interlace', 'JPEG', '-sampling-factor', sampling,
                        '/tmp/sorvane_progressive.jpg'], check=True)
        jpg = bytearray(open('/tmp/sorvane_progressive.jpg', 'rb').read())
        sof = jpg.find(b'\xff\xc2')
        struct.pack_into('>HH', jpg, sof + 5, 20000, 20000)
        write(name, bytes(jpg))

    # A PDF page of 3,000,000 x 3,000,000 points: too large to draw even at one dot per inch.
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
               b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3000000 3000000] >>']
    pdf = b'%PDF-1.4\n'
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(pdf)
    pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    pdf += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    write('pdf_mediabox_3000000_points.pdf', pdf)

    # A PDF that numbers an object 30,000,058: Poppler sizes its cross-reference table by
    # it (found by the loader fuzz target: 1.2 GB and seconds for a few hundred bytes).
    write('pdf_object_numbered_30000058.pdf', b'%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
          b'2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
          b'3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n'
          b'30000058 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 4 /Root 1 0 R >>\n%%EOF\n')

    cals = b''
    for rec in [b'srcdocid: NONE', b'dstdocid: NONE', b'txtfilid: NONE', b'figid: NONE', b'srcgph: NONE',
                b'docls: NONE', b'rtype: 1', b'rorient: 000,270', b'rpelcnt: 065000,065000',
                b'rdensity: 0200', b'notes: NONE']:
        cals += rec.ljust(128, b' ')
    write('cals_huge_dimensions.cal', cals.ljust(2048, b' ') + b'\0' * 64)

    write('rle_huge_dimensions.rle', b'\x52\xcc' + struct.pack('<hhHH', 0, 0, 65000, 65000)
          + bytes([0, 3, 8, 0, 0, 7, 0]))

    # The TGA 2.0 footer makes it a TGA; it declares 65535 x 65535 at 32 bits.
    tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 65535, 65535, 32, 8) + b'\0' * 64
    write('tga_huge_dimensions.tga', tga + struct.pack('<II', 0, 0) + b'TRUEVISION-XFILE.\0')

    # A DOS EPS whose TIFF preview would end far past the end of the file.
    write('eps_preview_beyond_eof.eps', b'\xc5\xd0\xd3\xc6' + struct.pack('<IIIIII', 30, 10, 0, 0, 40, 100000)
          + b'\xff\xff' + b'%!PS-Adobe' + b'II*\0' + b'\0' * 6)


if __name__ == '__main__':
    good_files()
    bad_files()
