#!/bin/sh
# Writes the fixtures of files other programs write in ways Image Sorvane once refused
# (run from inside this folder). ImageMagick and libtiff's tools make them; the odd BMP
# and icon headers are patched in by make_foreign_headers.py.
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# TIFF samples wider than 8 bits: a left-to-right ramp over a top-to-bottom one.
convert -size 24x16 gradient:white-black -rotate 90 -colorspace gray -depth 12 -compress none tiff_grey_12bit.tif
convert -size 24x16 gradient:red-blue -depth 16 -compress lzw tiff_rgb_16bit.tif
convert -size 24x16 gradient:red-blue -depth 32 -compress none tiff_rgb_32bit.tif
# (convert complains about a predictor tag it cannot set for uncompressed floats; the file is whole.)
convert -size 24x16 gradient:red-blue -depth 32 -define quantum:format=floating-point -compress none tiff_rgb_32bit_float.tif 2>/dev/null || test -s tiff_rgb_32bit_float.tif
convert -size 24x16 gradient:red-blue -colorspace cmyk -depth 16 -compress zip tiff_cmyk_16bit.tif
convert -size 24x16 gradient:red-blue -colorspace cmyk -depth 8 -compress jpeg -quality 95 tiff_cmyk_jpeg.tif
# A scanner's document: an 8-bit page, then a 12-bit grey one.
convert -size 20x10 xc:orange -depth 8 -compress none "$tmp/page1.tif"
convert -size 30x12 gradient:black-white -colorspace gray -depth 12 -compress none "$tmp/page2.tif"
tiffcp "$tmp/page1.tif" "$tmp/page2.tif" tiff_second_page_12bit.tif

# A 16-bit PNG (more precision than a page keeps).
convert -size 24x16 gradient:red-blue -depth 16 -define png:exclude-chunks=date,time PNG48:png_16bit.png

# Four GIF frames with each disposal: none, previous, background.
convert -dispose none -delay 10 -size 20x10 xc:white \
        -dispose previous -page +2+2 -size 8x6 xc:red \
        -dispose background -page +10+3 -size 8x6 xc:blue \
        -page +0+0 -size 4x4 xc:green gif_four_frames_disposals.gif

# 70 frames, more than ImageMagick's list limit in the program: a 2x2 square stepping
# along a 10x2 screen, each cleared to the background before the next.
convert -delay 5 $(for i in $(seq 0 69); do echo "-page 10x2+$((i % 9))+0 -size 2x2 xc:rgb($((i * 3)),0,255)"; done) \
        -set dispose background gif_70_frames.gif

# JPEGs: whole with a tail, cut short, behind junk.
convert -size 64x48 gradient:red-blue -quality 90 -sampling-factor 1x1 "$tmp/ramp.jpg"
{ cat "$tmp/ramp.jpg"; printf 'GAINMAP\377\330\377\340tail of another picture'; } > jpeg_data_after_end_marker.jpg
size=$(wc -c < "$tmp/ramp.jpg")
head -c $((size * 3 / 5)) "$tmp/ramp.jpg" > jpeg_cut_short.jpg
{ printf 'Content-Type: image/jpeg\r\n\r\n'; cat "$tmp/ramp.jpg"; } > jpeg_junk_before_start.jpg
# ... and behind junk with a 6000-byte comment, so its first scan lies past the first 4 KiB.
convert -size 16x8 xc:red -set comment "$(printf '%6000s' '' | tr ' ' c)" "$tmp/commented.jpg"
{ printf 'Content-Type: image/jpeg\r\n\r\n'; cat "$tmp/commented.jpg"; } > jpeg_junk_before_long_header.jpg

python3 make_foreign_headers.py
