# Sourced by bench/speicher_messen.sh and bench/programm/messen.sh: an XFS with reflinks on a
# loop device, for the same measurements as on the normal folder. The image lies in the folder
# given (the same disk as the normal figures), fully allocated, and the loop device reads and
# writes it directly, so that no second page cache stands between XFS and the disk; each sync
# on XFS goes through to the disk as a sync of the image. Needs root and mkfs.xfs (xfsprogs).
#
#   xfs_einhaengen BASIS     sets XFS_ORDNER to the mounted file system, or says in one line
#                            why there is none and returns 1
#   xfs_aushaengen           unmounts and removes it all; the caller's EXIT trap calls it

XFS_ORDNER=
XFS_GERAET=
XFS_ABBILD=

xfs_einhaengen() {
    local basis=$1
    if [ "$(id -u)" -ne 0 ]; then
        echo "XFS section skipped: making an XFS on a loop device needs root (losetup, mount)"
        return 1
    fi
    if ! command -v mkfs.xfs >/dev/null; then
        echo "XFS section skipped: mkfs.xfs is missing (Debian package xfsprogs)"
        return 1
    fi
    XFS_ABBILD=$(mktemp "$basis/qnb-xfs-XXXXXX.img")
    fallocate -l 3G "$XFS_ABBILD"
    XFS_GERAET=$(losetup --find --show --direct-io=on "$XFS_ABBILD")
    mkfs.xfs -q -f -m reflink=1 "$XFS_GERAET"
    XFS_ORDNER=$(mktemp -d /tmp/qnb-xfs-XXXXXX)
    mount -t xfs "$XFS_GERAET" "$XFS_ORDNER"
    echo "XFS (reflink=1) on $XFS_GERAET, mounted at $XFS_ORDNER"
}

xfs_aushaengen() {
    if [ -n "$XFS_ORDNER" ]; then
        umount "$XFS_ORDNER" 2>/dev/null || umount -l "$XFS_ORDNER" 2>/dev/null || true
        rmdir "$XFS_ORDNER" 2>/dev/null || true
    fi
    [ -n "$XFS_GERAET" ] && { losetup -d "$XFS_GERAET" 2>/dev/null || true; }
    [ -n "$XFS_ABBILD" ] && rm -f "$XFS_ABBILD"
    XFS_ORDNER=
    XFS_GERAET=
    XFS_ABBILD=
}
