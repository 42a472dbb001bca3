#!/bin/sh
# image.sh OUT.img BOOTX64.EFI BOOTIA32.EFI [FILE...] -- the USB stick's
# image: a master boot record with one partition, of the EFI system type,
# from 32 KiB on, and in it a FAT file system of 1 MiB with the programs
# where a firmware looks on removable media (\EFI\BOOT), and any further
# FILEs at its root. Written whole under OUT.img, or not at all.
set -eu
out=$1 x64=$2 ia32=$3
shift 3
part=$out.part
trap 'rm -f "$part" "$out.new"' EXIT
first=64 sectors=2048  # the partition: from sector 64 (32 KiB), 1 MiB long
export MTOOLS_SKIP_CHECK=1
rm -f "$part" "$out.new"
mformat -C -i "$part" -T "$sectors" -h 64 -s 32 -H "$first" -N 474C5256 -v GLORIVANT ::
mmd -i "$part" ::/EFI ::/EFI/BOOT
mcopy -i "$part" "$x64" ::/EFI/BOOT/BOOTX64.EFI
mcopy -i "$part" "$ia32" ::/EFI/BOOT/BOOTIA32.EFI
for file in "$@"; do
  mcopy -i "$part" "$file" ::/
done

# The MBR: no code (UEFI reads the table alone), the disk's signature, one
# entry -- type EFh, its CHS fields the "beyond CHS" marker, LBA and length
# little-endian -- and 55AAh.
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
{
  head -c 440 /dev/zero
  printf 'GLRV\000\000'
  printf '\000\376\377\377\357\376\377\377'
  le32 "$first"
  le32 "$sectors"
  head -c 48 /dev/zero
  printf '\125\252'
  head -c $(((first - 1) * 512)) /dev/zero
  cat "$part"
} >"$out.new"
[ "$(wc -c <"$out.new")" -eq $(((first + sectors) * 512)) ] || { echo "image.sh: $out.new has the wrong size" >&2; exit 1; }
mv "$out.new" "$out"
