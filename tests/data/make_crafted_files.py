#!/usr/bin/env python3
"""Writes the hand-crafted fixtures of this folder (run from inside it).

Each file is named after what it is or what it breaks; the readers must recognise the
good ones and turn every bad one away with a message, quickly and without a large
allocation. The JPEG fixture starts from a small file made with ImageMagick's convert.
"""
import struct
import subprocess
import zlib


def pcx_header(xmax, ymax, bpp=1, planes=1, bpl=None, version=5, palette=b''):
    if bpl is None:
        bpl = ((xmax + 1) * bpp + 15) // 16 * 2
    h = struct.pack('<BBBBHHHHHH', 0x0A, version, 1, bpp, 0, 0, xmax, ymax, 200, 200)
    h += palette.ljust(48, b'\0') + bytes([0, planes]) + struct.pack('<HH', bpl, 1) + b'\0' * 58
    assert len(h) == 128
    return h


def pcx_runs(line):
    """One line of PCX data in runs: a run of up to 63 equal bytes, or a byte below 0xC0 alone."""
    out = bytearray()
    i = 0
    while i < len(line):
        n = 1
        while i + n < len(line) and line[i + n] == line[i] and n < 63:
            n += 1
        out += bytes([0xC0 | n, line[i]]) if n > 1 or line[i] >= 0xC0 else bytes([line[i]])
        i += n
    return bytes(out)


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

    jpg = bytearray(subprocess.run(['convert', '-size', '16x16', 'xc:red', 'jpg:-'],
                                   check=True, capture_output=True).stdout)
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
        jpg = bytearray(subprocess.run(['convert', '-size', '16x16', 'xc:red', '-interlace', 'JPEG',
                                        '-sampling-factor', sampling, 'jpg:-'],
                                       check=True, capture_output=True).stdout)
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


def bmp(width, height, bits, rows, compression=0, masks=(), palette=b'', info_size=40, gap=0):
    """A BMP file; rows top row first (stored bottom up), or the run-length data itself."""
    stride = (width * bits + 31) // 32 * 4
    data = b''.join(r.ljust(stride, b'\0') for r in reversed(rows)) if isinstance(rows, list) else rows
    if info_size == 12:
        info = struct.pack('<IHHHH', 12, width, height, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', info_size, width, height, 1, bits, compression, len(data), 2835, 2835,
                           len(palette) // 4, 0)
        mask_bytes = b''.join(struct.pack('<I', m) for m in masks)
        info += mask_bytes.ljust(info_size - 40, b'\0') if info_size > 40 else mask_bytes
    offset = 14 + len(info) + len(palette) + gap
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + palette + b'\0' * gap + data


def tga(rows_in_file, descriptor, colour_map=()):
    """A 24-bit true-colour TGA of the rows as stored; a colour map it does not use when given."""
    head = struct.pack('<BBBHHBHHHHBB', 0, 1 if colour_map else 0, 2, 0, len(colour_map), 24 if colour_map else 0,
                       0, 0, len(rows_in_file[0]), len(rows_in_file), 24, descriptor)
    return head + b''.join(bytes([b, g, r]) for r, g, b in colour_map) \
        + b''.join(bytes([b, g, r]) for row in rows_in_file for r, g, b in row)


def gif_lzw(indices, min_size):
    """A GIF picture's data: the LZW minimum code size, then the codes of indices in
    sub-blocks, coded as giflib codes them (which allows only sizes up to 8)."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = count = 0
    bits, next_code = min_size + 1, end + 1

    def put(code):
        nonlocal acc, count, bits
        acc |= code << count
        count += bits
        while count >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            count -= 8
        if next_code >= 1 << bits and bits < 12:
            bits += 1

    table = {}
    put(clear)
    current = indices[0]
    for pixel in indices[1:]:
        if (current, pixel) in table:
            current = table[(current, pixel)]
            continue
        put(current)
        if next_code >= 4095:
            put(clear)
            bits, next_code, table = min_size + 1, end + 1, {}
        else:
            table[(current, pixel)] = next_code
            next_code += 1
        current = pixel
    put(current)
    put(end)
    if count:
        out.append(acc & 0xFF)
    blocks = b''.join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b'\0'


def gif(width, height, indices, min_size=8, colours=None, interlaced=False, trailer=b'\x3b'):
    """A one-frame GIF89a; colours is the global colour table (None for no table, its
    size still stated as 256 colours)."""
    flags = 0x77
    table = b''
    if colours is not None:
        size_bits = max(1, (len(colours) - 1).bit_length())
        flags = 0x80 | 0x70 | (size_bits - 1)
        table = b''.join(bytes(c) for c in colours) + b'\0' * (3 * ((1 << size_bits) - len(colours)))
    rows = [indices[y * width:(y + 1) * width] for y in range(height)]
    if interlaced:
        rows = [rows[y] for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, height, step)]
    image = b'\x2c' + struct.pack('<HHHHB', 0, 0, width, height, 0x40 if interlaced else 0)
    return (b'GIF89a' + struct.pack('<HHBBB', width, height, flags, 0, 0) + table + image
            + gif_lzw([i for row in rows for i in row], min_size) + trailer)


def tga_grey_alpha(rows, descriptor, run_length=False):
    """A TGA of 16-bit grey and alpha pixels (rows top first), stored from the corner the
    descriptor names; run-length coded packets cross from row to row."""
    stored = rows[::-1] if not descriptor & 0x20 else rows
    stored = [row[::-1] for row in stored] if descriptor & 0x10 else stored
    pixels = [bytes(p) for row in stored for p in row]
    if run_length:
        # The first pixel as a run of one, the rest as one raw packet.
        data = bytes([0x80]) + pixels[0] + bytes([len(pixels) - 2]) + b''.join(pixels[1:])
    else:
        data = b''.join(pixels)
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 11 if run_length else 3, 0, 0, 0, 0, 0, len(rows[0]), len(rows), 16,
                       0x08 | descriptor)
    return head + data


def icon(width, height, bits, pixel, mask_rows, alpha=None):
    """A one-entry icon of classic headers, every pixel the colour pixel (B, G, R), with
    the AND mask of mask_rows (top first, 1 = transparent)."""
    stride = (width * bits // 8 + 3) // 4 * 4
    row = (bytes(pixel) + (bytes([alpha]) if bits == 32 else b'')) * width
    xor = row.ljust(stride, b'\0') * height
    mask_stride = (width + 31) // 32 * 4
    and_mask = b''.join(bytes(int(''.join('1' if c else '0' for c in r[i:i + 8]).ljust(8, '0'), 2)
                              for i in range(0, width, 8)).ljust(mask_stride, b'\0') for r in reversed(mask_rows))
    dib = struct.pack('<IiiHHIIiiII', 40, width, 2 * height, 1, bits, 0, len(xor) + len(and_mask), 0, 0, 0, 0) + xor + and_mask
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', width, height, 0, 0, 1, bits, len(dib), 22) + dib


def tiff_lab(width, height, pixel, white_point=None, photometric=8):
    """An uncompressed CIELab TIFF (8 bits a sample, L* then signed a* and b*), every pixel
    the three bytes of pixel; with the WhitePoint tag when white_point (x, y) is given, and
    another Lab photometric interpretation (9 ICC, 10 ITU) when photometric is given."""
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, 'bits'), (259, 3, 1, 1), (262, 3, 1, photometric),
               (273, 4, 1, 'data'), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, 3 * width * height)]
    if white_point:
        entries.append((318, 5, 2, 'white'))
    start = 8 + 2 + 12 * len(entries) + 4
    where = {'bits': start, 'white': start + 6, 'data': start + 6 + 16}
    directory = b''.join(struct.pack('<HHI', tag, kind, count)
                         + (struct.pack('<I', where[value]) if isinstance(value, str)
                            else struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
                         for tag, kind, count, value in entries)
    white = b''.join(struct.pack('<II', round(v * 1000000), 1000000) for v in (white_point or (0, 0)))
    return (b'II*\0' + struct.pack('<IH', 8, len(entries)) + directory + b'\0' * 4 + struct.pack('<3H', 8, 8, 8) + white
            + bytes(pixel) * (width * height))


def jpeg_lossless(rows):
    """A lossless JPEG (SOF3) of 8-bit grey rows, each sample predicted from its left
    neighbour (from the one above at the start of a row), coded with the usual DC table."""
    bits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
    codes, code, category = {}, 0, 0
    for length, count in enumerate(bits, 1):
        for _ in range(count):
            codes[category] = (code, length)
            code += 1
            category += 1
        code <<= 1
    out = []
    for y, row in enumerate(rows):
        for x, sample in enumerate(row):
            predicted = 128 if x == 0 and y == 0 else row[x - 1] if x else rows[y - 1][x]
            diff = sample - predicted
            size = abs(diff).bit_length()
            out.append(format(codes[size][0], '0%db' % codes[size][1]))
            if size:
                out.append(format(diff if diff > 0 else diff + (1 << size) - 1, '0%db' % size))
    stream = ''.join(out)
    stream += '1' * (-len(stream) % 8)
    data = bytes(int(stream[i:i + 8], 2) for i in range(0, len(stream), 8)).replace(b'\xff', b'\xff\x00')
    sof = b'\xff\xc3' + struct.pack('>HBHHBBBB', 11, 8, len(rows), len(rows[0]), 1, 1, 0x11, 0)
    dht = b'\xff\xc4' + struct.pack('>HB', 2 + 1 + 16 + 12, 0) + bytes(bits) + bytes(range(12))
    sos = b'\xff\xda' + struct.pack('>HBBBBBB', 8, 1, 1, 0, 1, 0, 0)
    return b'\xff\xd8' + sof + dht + sos + data + b'\xff\xd9'


def texts_that_mislead():
    """Files whose refusal (or save) once showed a library's own words."""
    # Text chunks with keywords no PNG writer may write back (blanks only, a character
    # outside the allowed ones).
    raw = b''.join(b'\0' + bytes([200, 100, 50] * 4) for _ in range(3))
    write('png_text_invalid_keywords.png', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 3, 8, 2, 0, 0, 0))
          + chunk(b'tEXt', b'   \0blanks') + chunk(b'tEXt', b'\x7f\0delete') + chunk(b'IDAT', zlib.compress(raw))
          + chunk(b'IEND', b''))
    # JPEGs with their first bytes damaged: the marker after the start of the image, and
    # the start of the image itself (its JFIF name is still where it belongs).
    subprocess.run(['convert', '-size', '32x16', 'gradient:red-blue', '-quality', '90', '-strip',
                    'jpeg_first_marker_damaged.jpg'], check=True)
    jpeg = open('jpeg_first_marker_damaged.jpg', 'rb').read()
    write('jpeg_first_marker_damaged.jpg', jpeg[:2] + b'\x00' + jpeg[3:])
    write('jpeg_start_marker_damaged.jpg', b'\xff\x00' + jpeg[2:])
    # Floating-point samples with predictor 3, a third of their LZW data overwritten.
    subprocess.run(['convert', '-size', '300x200', 'gradient:red-blue', '-depth', '32', '-define', 'quantum:format=floating-point',
                    '-compress', 'lzw', '-define', 'tiff:predictor=3', 'tiff_float_predictor_3_data_damaged.tif'], check=True)
    tif = bytearray(open('tiff_float_predictor_3_data_damaged.tif', 'rb').read())
    tif[len(tif) // 3:len(tif) // 2] = b'\xff' * (len(tif) // 2 - len(tif) // 3)
    write('tiff_float_predictor_3_data_damaged.tif', bytes(tif))
    # Floating-point samples on a page wider than ImageMagick, their reader, takes: one row
    # of 16,500 pixels, written raw here and coded by tiffcp.
    width = 16500
    entries = [(256, 4, 1, width), (257, 4, 1, 1), (258, 3, 3, 'bits'), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 'data'),
               (277, 3, 1, 3), (278, 4, 1, 1), (279, 4, 1, 12 * width), (284, 3, 1, 1), (339, 3, 3, 'format')]
    start = 8 + 2 + 12 * len(entries) + 4
    where = {'bits': start, 'format': start + 6, 'data': start + 12}
    directory = b''.join(struct.pack('<HHI', tag, kind, count)
                         + (struct.pack('<I', where[value]) if isinstance(value, str)
                            else struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
                         for tag, kind, count, value in entries)
    raw = (b'II*\0' + struct.pack('<IH', 8, len(entries)) + directory + b'\0' * 4 + struct.pack('<6H', 32, 32, 32, 3, 3, 3)
           + struct.pack('<fff', 0.5, 0.25, 0.75) * width)
    write('tiff_float_raw.tif', raw)
    subprocess.run(['tiffcp', '-c', 'lzw:3', 'tiff_float_raw.tif', 'tiff_float_wider_than_imagemagick_takes.tif'], check=True)
    subprocess.run(['rm', 'tiff_float_raw.tif'], check=True)

    # Valid files of kinds the program does not read: a lossless JPEG, a BMP of 2 bits a
    # pixel, an OS/2 BMP of 24-bit run-length data.
    write('jpeg_lossless_sof3.jpg', jpeg_lossless([[(x * 16 + y * 8) % 256 for x in range(16)] for y in range(8)]))
    four = b''.join(bytes([b, g, r, 0]) for r, g, b in [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)])
    write('bmp_2bit.bmp', bmp(8, 2, 2, [bytes([0x1B, 0xE4]), bytes([0xE4, 0x1B])], palette=four))
    rle24 = bytes([4, 0, 0, 255, 0, 0]) + bytes([4, 255, 0, 0, 0, 1])
    write('bmp_os2_rle24.bmp', bmp(4, 2, 24, rle24, compression=4, info_size=64))
    # A GIF that holds no picture: its screen and its trailer only.
    write('gif_no_image.gif', b'GIF89a' + struct.pack('<HHBBB', 20, 10, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff\x3b')
    # A TGA whose first bytes are those of an icon (a colour-mapped picture that says it has
    # no colour map, but gives the map's place and length): it is no icon, and no TGA read here.
    tga_map = bytes((i * 16 + c * 64 + 64) % 256 for i in range(16) for c in range(3))
    write('tga_first_bytes_like_an_icon.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 1, 0, 16, 24, 0, 0, 16, 16, 8, 0x20)
          + tga_map + bytes((x + y) % 16 for y in range(16) for x in range(16)))


def shown_as_other_programs_show():
    """Files other programs show one way and Image Sorvane once showed another."""
    # A camera's photo stored on its side: 40 x 20 with four coloured quarters, EXIF
    # orientation 6 (turn a quarter clockwise to view it).
    subprocess.run(['convert', '-size', '40x20', 'xc:white', '-fill', 'red', '-draw', 'rectangle 0,0 19,9',
                    '-fill', 'lime', '-draw', 'rectangle 20,0 39,9', '-fill', 'blue', '-draw', 'rectangle 0,10 19,19',
                    '-quality', '95', '-sampling-factor', '1x1', '-strip', 'jpeg_exif_orientation_6.jpg'], check=True)
    jpeg = open('jpeg_exif_orientation_6.jpg', 'rb').read()
    ifd = struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('<I', 0)
    exif = b'Exif\0\0' + b'II*\0' + struct.pack('<I', 8) + ifd
    write('jpeg_exif_orientation_6.jpg', jpeg[:2] + b'\xff\xe1' + struct.pack('>H', 2 + len(exif)) + exif + jpeg[2:])

    # TGA rows stored from each corner; the picture is, top row first, red green blue white
    # over black yellow cyan magenta.
    top = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    bottom = [(0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
    write('tga_origin_bottom_left.tga', tga([bottom, top], 0x00))
    write('tga_origin_bottom_right.tga', tga([bottom[::-1], top[::-1]], 0x10))
    write('tga_origin_top_right.tga', tga([top[::-1], bottom[::-1]], 0x30))
    write('tga_true_colour_with_unused_colour_map.tga', tga([bottom, top], 0x00, colour_map=[(1, 2, 3), (4, 5, 6)]))

    # A 16-bit colour PNG whose tRNS chunk names the transparent colour.
    def png(colour_type, samples, rows, trns):
        raw = b''.join(b'\0' + b''.join(struct.pack('>' + 'H' * samples, *p) for p in row) for row in rows)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', len(rows[0]), len(rows), 16, colour_type, 0, 0, 0))
                + chunk(b'tRNS', trns) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
    write('png_16bit_rgb_trns.png', png(2, 3, [[(0xffff, 0, 0), (0, 0xffff, 0), (0, 0, 0xffff)],
                                               [(0x1234, 0x5678, 0x9abc), (0x8000, 0x4000, 0x2000), (0xffff, 0xffff, 0xffff)]],
                                        struct.pack('>HHH', 0x1234, 0x5678, 0x9abc)))

    # BMPs of 16 and 32 bits a pixel: one row of the channels at their largest, then white.
    def pixels(masks, size):
        form = '<H' if size == 16 else '<I'
        return b''.join(struct.pack(form, v) for v in [masks[0], masks[1], masks[2], masks[0] | masks[1] | masks[2]])
    for name, bits, masks, info_size in [('bmp_bitfields_32bit_11_11_10.bmp', 32, (0xFFE00000, 0x001FFC00, 0x000003FF), 40),
                                         ('bmp_bitfields_16bit_3_6_7.bmp', 16, (0xE000, 0x1F80, 0x007F), 40),
                                         ('bmp_bitfields_32bit_10_10_10_v4_header.bmp', 32, (0x3FF00000, 0x000FFC00, 0x000003FF), 108)]:
        write(name, bmp(4, 1, bits, [pixels(masks, bits)], 3, masks, info_size=info_size))
    write('bmp_16bit_5_5_5_channels_at_31.bmp', bmp(4, 1, 16, [pixels((0x7C00, 0x03E0, 0x001F), 16)]))
    # 1-5-5-5 with an alpha mask: the first three pixels opaque, white transparent.
    opaque = [0x8000 | m for m in (0x7C00, 0x03E0, 0x001F)]
    write('bmp_16bit_1_bit_alpha.bmp', bmp(4, 1, 16, [b''.join(struct.pack('<H', v) for v in opaque + [0x7FFF])], 3,
                                           (0x7C00, 0x03E0, 0x001F, 0x8000), info_size=56))
    # OS/2: a palette of four colours for 8-bit pixels, the pixels right after it (the
    # pixel offset says where); 40 x 40 squares of 10.
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    write('bmp_os2_palette_shorter_than_its_depth.bmp',
          bmp(40, 40, 8, [bytes((x // 10 + y // 10) % 4 for x in range(40)) for y in range(40)],
              palette=b''.join(bytes([b, g, r]) for r, g, b in colours), info_size=12))

    # An icon whose picture has a V5 header (124 bytes), and the same icon with the classic
    # 40-byte one, which every reader reads, to compare with.
    subprocess.run(['convert', '-size', '16x16', 'xc:red', '-fill', 'blue', '-draw', 'rectangle 0,0 7,7', '-alpha', 'on',
                    '-define', 'icon:auto-resize=16', 'ico_classic_header.ico'], check=True)
    ico = open('ico_classic_header.ico', 'rb').read()
    size, offset = struct.unpack('<II', ico[14:22])
    dib = ico[offset:offset + size]
    v5 = struct.pack('<I', 124) + dib[4:40] + b'\0' * 84 + dib[40:]
    write('ico_entry_v5_header.ico', ico[:14] + struct.pack('<II', len(v5), 22) + v5)
    # The icon with its directory entry's reserved byte set and its picture zeroed: no reader reads it.
    write('ico_reserved_set_picture_zeroed.ico', ico[:9] + b'\x55' + ico[10:22] + bytes(len(ico) - 22))

    # Run-length BMPs whose data ends before their last row.
    lines = b''.join(bytes([8, 1, 0, 0]) for _ in range(3))            # 3 rows of colour 1, each ended
    palette = b''.join(bytes([b, g, r, 0]) for r, g, b in colours)
    write('bmp_rle8_cut_short.bmp', bmp(8, 8, 8, lines + bytes([8, 2]), compression=1, palette=palette))
    write('bmp_rle8_253_bytes_declares_2554x18803.bmp',
          bmp(2554, 18803, 8, (lines * 16)[:253 - 14 - 40 - 16 - 2] + bytes([0, 1]), compression=1, palette=palette))

    # 16-bit grey TGAs with 8 bits of alpha; the (grey, alpha) pairs, top row first. The
    # first is stored from the top left, the second from the bottom left in run-length packets.
    grey_alpha = [[(255, 255), (128, 255), (0, 255), (200, 0)], [(50, 128), (255, 0), (100, 255), (10, 255)]]
    write('tga_grey_alpha_16bit.tga', tga_grey_alpha(grey_alpha, 0x20))
    write('tga_grey_alpha_16bit_rle.tga', tga_grey_alpha(grey_alpha, 0x00, run_length=True))

    # Red icons whose AND mask hides their left half: 24 bits a pixel, and 32 bits with no
    # alpha at all (every alpha byte 0: the mask says what shows).
    left_half = [[x < 8 for x in range(16)] for _ in range(16)]
    write('ico_24bit_and_mask_left_half.ico', icon(16, 16, 24, (0, 0, 255), left_half))
    write('ico_32bit_no_alpha_and_mask_left_half.ico', icon(16, 16, 32, (0, 0, 255), left_half, alpha=0))

    # CIELab white (L* 100, a* 0, b* 0), without the WhitePoint tag photo editors leave out.
    write('tiff_lab_white_without_white_point.tif', tiff_lab(10, 10, (255, 0, 0)))
    write('tiff_icclab_not_read.tif', tiff_lab(10, 10, (255, 0, 0), photometric=9))

    # 8-bit run-length BMPs, 8 x 4: the bottom row is 12 pixels given as they are, 4 more
    # than the row holds (and those 4 read as codes would end two rows), and the same
    # picture with the row's 8 pixels only.
    def rle_rows(bottom):
        return (bytes([0, len(bottom)]) + bytes(bottom) + bytes([0, 0]) + bytes([8, 2, 0, 0]) + bytes([3, 3, 5, 0])
                + bytes([0, 0]) + bytes([0, 8]) + bytes([1, 2, 3, 0, 1, 2, 3, 0]) + bytes([0, 1]))
    write('bmp_rle8_run_overruns_row.bmp', bmp(8, 4, 8, rle_rows([1] * 8 + [0] * 4), compression=1, palette=palette))
    write('bmp_rle8_run_within_row.bmp', bmp(8, 4, 8, rle_rows([1] * 8), compression=1, palette=palette))


def shown_as_their_formats_define():
    """Files other programs' readers, ImageMagick among them, show wrongly or refuse, made
    as each format defines them."""
    # A 1-bit PCX of one plane whose header palette is blank: black for 0, white for 1. A
    # white page (1) with a black bar (0) broken by a white gap, as of text.
    def mono_line(y):
        bits = [0 if 4 <= y < 12 and 4 <= x < 28 and not 8 <= x < 12 else 1 for x in range(32)]
        return bytes(int(''.join(map(str, bits[i:i + 8])), 2) for i in range(0, 32, 8))
    write('pcx_1bit_blank_header_palette.pcx', pcx_header(31, 15, bpl=4) + b''.join(pcx_runs(mono_line(y)) for y in range(16)))
    # An 8-bit PCX of index y * 16 + x over a grey ramp palette, with 20 bytes between the
    # picture data and the palette, which takes the last 769 bytes of the file.
    ramp = b''.join(pcx_runs(bytes(range(y * 16, y * 16 + 16))) for y in range(16))
    write('pcx_8bit_grey_palette_20_bytes_after_the_picture.pcx', pcx_header(15, 15, bpp=8) + ramp + b'\0' * 20
          + b'\x0c' + b''.join(bytes([i, i, i]) for i in range(256)))

    # GIFs of one picture made of four image blocks (red, green, blue, white, left to right
    # and top to bottom) on one logical screen: without a Graphic Control Extension, and
    # with one of delay 0 before each block.
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]

    def blocks(side, block, delay=None):
        out = b'GIF89a' + struct.pack('<HHBBB', side, side, 0xF1, 0, 0) + b''.join(bytes(c) for c in colours)
        for k, (top, left) in enumerate((t, l) for t in range(0, side, block) for l in range(0, side, block)):
            if delay is not None:
                out += b'\x21\xf9\x04\x00' + struct.pack('<H', delay) + b'\x00\x00'
            out += b'\x2c' + struct.pack('<HHHHB', left, top, block, block, 0) + gif_lzw([k] * (block * block), 2)
        return out + b'\x3b'
    write('gif_one_picture_in_four_16x16_blocks.gif', blocks(32, 16))
    write('gif_one_picture_in_four_1x1_blocks.gif', blocks(2, 1))
    write('gif_one_picture_in_four_blocks_of_delay_0.gif', blocks(32, 16, delay=0))

    # Run-length BMPs whose runs go past the end of their rows: 8 x 3, stored bottom row
    # first, green (2), then red (1) with 8 blue (3) pixels more than the row holds, then
    # green; in 8 and in 4 bits a pixel.
    four = b''.join(bytes([b, g, r, 0]) for r, g, b in [(0, 0, 0)] + colours[:3])
    write('bmp_rle8_runs_past_their_rows_8x3.bmp',
          bmp(8, 3, 8, bytes([8, 2, 0, 0, 8, 1, 8, 3, 0, 0, 8, 2, 0, 0, 0, 1]), compression=1, palette=four))
    write('bmp_rle4_runs_past_their_rows_8x3.bmp',
          bmp(8, 3, 4, bytes([8, 0x22, 0, 0, 8, 0x11, 8, 0x33, 0, 0, 8, 0x22, 0, 0, 0, 1]), compression=2, palette=four))
    # 8 x 3, rows that leave pixels unset: green, then red green blue red green and the end
    # of the row, then a move 3 pixels right and 2 blue.
    write('bmp_rle8_rows_leaving_pixels_unset_8x3.bmp',
          bmp(8, 3, 8, bytes([8, 2, 0, 0, 0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 0, 2, 3, 0, 2, 3, 0, 0, 0, 1]), compression=1,
              palette=four))
    # 128 x 128, rows of colour 1 to 3 in turn, each of 382 pixels in three runs.
    rows = b''.join(bytes([127, 1 + y % 3, 127, 1 + y % 3, 128, 1 + y % 3, 0, 0]) for y in range(128))
    write('bmp_rle8_rows_of_382_pixels_128x128.bmp', bmp(128, 128, 8, rows + bytes([0, 1]), compression=1, palette=four))

    # Headerless DIBs, as the clipboard keeps them (a BITMAPINFOHEADER, no file header): 29 x 7
    # at 32 bits with bit fields, and 29 x 7 at 8 bits with a palette of four colours; each
    # pixel red x * 8, green y * 32 (or palette entry (x + y) % 4).
    def dib(bits, pixels_of, compression=0, masks=b'', palette=b''):
        stride = (29 * bits + 31) // 32 * 4
        data = b''.join(pixels_of(y).ljust(stride, b'\0') for y in reversed(range(7)))
        return struct.pack('<IiiHHIIiiII', 40, 29, 7, 1, bits, compression, len(data), 2835, 2835,
                           len(palette) // 4, 0) + masks + palette + data
    write('dib_headerless_32bit_bit_fields_29x7.dib',
          dib(32, lambda y: b''.join(struct.pack('<I', (x * 8) << 16 | (y * 32) << 8 | 0x80) for x in range(29)),
              compression=3, masks=struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)))
    write('dib_headerless_8bit_four_colours_29x7.dib', dib(8, lambda y: bytes((x + y) % 4 for x in range(29)),
                                                          palette=four))

    # PAM files (Netpbm's P7): red, green, blue, white over their alphas 255, 128, 0, 255;
    # the greys 0, 85, 170, 255; black, white, black, white.
    def pam(depth, maxval, tupltype, samples):
        return (b'P7\nWIDTH 4\nHEIGHT 1\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n' % (depth, maxval, tupltype)
                + bytes(samples))
    write('pam_rgb_alpha_4x1.pam', pam(4, 255, b'RGB_ALPHA', [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255]))
    write('pam_grayscale_4x1.pam', pam(1, 255, b'GRAYSCALE', [0, 85, 170, 255]))
    write('pam_blackandwhite_4x1.pam', pam(1, 1, b'BLACKANDWHITE', [0, 1, 0, 1]))


def damage_in_the_programs_words():
    """Damaged files the program once refused in words that did not say so."""
    # An icon of three pictures whose last picture is cut off by the end of the file.
    subprocess.run(['convert', '-size', '16x16', 'xc:red', '-size', '32x32', 'xc:lime', '-size', '48x48', 'xc:blue',
                    'ico_three_pictures_cut_short.ico'], check=True)
    ico = open('ico_three_pictures_cut_short.ico', 'rb').read()
    write('ico_three_pictures_cut_short.ico', ico[:len(ico) - 3000])
    # A 16-bit grey TGA with alpha, cut in its last row.
    grey_alpha = [[(255, 255), (128, 255), (0, 255), (200, 0)], [(50, 128), (255, 0), (100, 255), (10, 255)]]
    write('tga_grey_alpha_16bit_cut_short.tga', tga_grey_alpha(grey_alpha, 0x20)[:-5])
    # An 8-bit grey TGA of 20000 x 2 pixels, wider than ImageMagick reads, with 1000 of its
    # 40000 bytes of pixels.
    write('tga_20000x2_cut_short.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 3, 0, 0, 0, 0, 0, 20000, 2, 8, 0x20)
          + b'\x80' * 1000)
    # A BMP that declares 2147483647 x -2147483647 pixels (rows stored top first).
    info = struct.pack('<IiiHHIIiiII', 40, 2147483647, -2147483647, 1, 24, 0, 0, 2835, 2835, 0, 0)
    write('bmp_declares_2147483647x-2147483647.bmp', b'BM' + struct.pack('<IHHI', 14 + 40 + 16, 0, 0, 54) + info + b'\0' * 16)

    # A TIFF of three 4 x 2 grey pages whose third page's directory has no width, its link
    # leading past the end of the file.
    def page(at, width_tag, link):
        entries = [(width_tag, 3, 1, 4), (257, 3, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
                   (273, 4, 1, at + 2 + 12 * 9 + 4), (277, 3, 1, 1), (278, 3, 1, 2), (279, 4, 1, 8)]
        table = b''.join(struct.pack('<HHI', t, k, c) + (struct.pack('<HH', v, 0) if k == 3 else struct.pack('<I', v))
                         for t, k, c, v in entries)
        return struct.pack('<H', len(entries)) + table + struct.pack('<I', link) + bytes([0, 85, 170, 255] * 2)
    size = 2 + 12 * 9 + 4 + 8
    tif = b'II*\0' + struct.pack('<I', 8)
    for n, (tag, link) in enumerate([(256, 8 + size), (256, 8 + 2 * size), (255, 1000000)]):
        tif += page(8 + n * size, tag, link)
    write('tiff_page_3_directory_damaged.tif', tif)


def kinds_refused_by_name():
    """Valid files of kinds the program refuses, saying which kind (the README lists them)."""
    # A JPEG of 12 bits a sample (extended sequential, SOF1): ImageMagick's 8-bit file with
    # its frame header's marker and precision changed.
    jpg = bytearray(subprocess.run(['convert', '-size', '16x16', 'xc:red', 'jpg:-'], check=True, capture_output=True).stdout)
    sof = jpg.find(b'\xff\xc0')
    jpg[sof + 1] = 0xC1
    jpg[sof + 4] = 12
    write('jpeg_12bit_sof1.jpg', bytes(jpg))


def valid_files_once_refused():
    """Files other programs read that Image Sorvane once refused."""
    colours = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
    picture = [(x // 4 + y // 4 * 3) % 256 for y in range(100) for x in range(100)]
    # LZW minimum code sizes above 8 (the format allows up to 11).
    write('gif_lzw_code_size_11.gif', gif(100, 100, picture, 11, colours))
    write('gif_lzw_code_size_9_interlaced.gif', gif(100, 100, picture, 9, colours, interlaced=True))
    # Bytes after the last picture in place of the trailer.
    write('gif_junk_after_last_image.gif', gif(20, 10, [(x + y) % 4 for y in range(10) for x in range(20)],
                                              colours=colours[:4], trailer=b'GIF89a junk'))
    # No colour table at all: other programs show the indexes as greys.
    write('gif_no_colour_table.gif', gif(16, 16, [y * 16 + x for y in range(16) for x in range(16)]))
    # The widest screen the format can state.
    write('gif_65535x1.gif', gif(65535, 1, [x // 1000 % 4 for x in range(65535)], colours=colours[:4]))


if __name__ == '__main__':
    good_files()
    bad_files()
    shown_as_other_programs_show()
    texts_that_mislead()
    valid_files_once_refused()
    shown_as_their_formats_define()
    damage_in_the_programs_words()
    kinds_refused_by_name()
