#!/usr/bin/env python3
# What a share does with the calls the store relies on, seen through its two mounts:
#   proben.py MOUNT_A MOUNT_B
# prints one line per question. A report for a person, not a test: it passes or fails nothing.
import ctypes
import errno
import fcntl
import os
import struct
import threading
import time

A, B = os.sys.argv[1], os.sys.argv[2]
libc = ctypes.CDLL(None, use_errno=True)
RENAME_NOREPLACE = 1
SYS_RENAMEAT2 = 316  # x86_64
AT_FDCWD = -100
zeilen = []


def melde(frage, antwort):
    zeilen.append((frage, antwort))
    print(f"{frage}: {antwort}", flush=True)


def fehler(e):
    return errno.errorcode.get(e.errno, str(e.errno)) if isinstance(e, OSError) else repr(e)


def schreiben(pfad, daten, excl=False):
    fd = os.open(pfad, os.O_WRONLY | os.O_CREAT | (os.O_EXCL if excl else os.O_TRUNC), 0o644)
    os.write(fd, daten)
    os.close(fd)


def lesen(pfad):
    with open(pfad, "rb") as f:
        return f.read()


def lies(pfad):
    try:
        return lesen(pfad)
    except OSError as e:
        return fehler(e)


def zu(fd):
    try:
        os.close(fd)
        return "ok"
    except OSError as e:
        return fehler(e)


def weg(*namen):
    for n in namen:
        for m in (A, B):
            try:
                os.unlink(os.path.join(m, n))
            except OSError:
                pass


def versuch(f):
    try:
        r = f()
        return "ok" if r is None else r
    except OSError as e:
        return fehler(e)


def bis(bedingung, grenze=30.0):
    """Seconds until bedingung() holds, polled every 2 ms, or None after grenze."""
    start = time.monotonic()
    while time.monotonic() - start < grenze:
        try:
            if bedingung():
                return time.monotonic() - start
        except OSError:
            pass
        time.sleep(0.002)
    return None


def renameat2(alt, neu, flags):
    r = libc.syscall(SYS_RENAMEAT2, AT_FDCWD, alt.encode(), AT_FDCWD, neu.encode(), flags)
    if r != 0:
        e = ctypes.get_errno()
        raise OSError(e, os.strerror(e))


a = lambda n: os.path.join(A, n)
b = lambda n: os.path.join(B, n)

# --- exclusive create ---------------------------------------------------------------------------
weg("x")
schreiben(a("x"), b"A", excl=True)
melde("O_EXCL on B of a name A made", versuch(lambda: schreiben(b("x"), b"B", excl=True)))
weg("x")
beide = 0
for runde in range(20):
    name = f"rennen{runde}"
    sieger = []
    start = threading.Barrier(2)

    def rennen(m):
        start.wait()
        try:
            schreiben(os.path.join(m, name), m.encode(), excl=True)
            sieger.append(m)
        except OSError:
            pass

    t = [threading.Thread(target=rennen, args=(m,)) for m in (A, B)]
    [x.start() for x in t]
    [x.join() for x in t]
    beide += len(sieger) == 2
    weg(name)
melde("O_EXCL race A vs B, rounds both won (of 20)", beide)

# --- link, rename ---------------------------------------------------------------------------------
weg("x", "y", "z")
schreiben(a("x"), b"x")
r = versuch(lambda: os.link(a("x"), a("y")))
if r == "ok":
    r += f", nlink on B {os.stat(b('x')).st_nlink}, y on B reads {lies(b('y'))!r}"
melde("link()", r)
weg("y")
schreiben(a("y"), b"y")
melde("renameat2 NOREPLACE, target exists", versuch(lambda: renameat2(a("x"), a("y"), RENAME_NOREPLACE)))
melde("renameat2 NOREPLACE, target absent",
      versuch(lambda: renameat2(a("x"), a("z"), RENAME_NOREPLACE)) + (", x gone" if not os.path.exists(a("x")) else ", x still there"))
weg("x", "y", "z")

schreiben(a("x"), b"neu")
schreiben(a("y"), b"alt")
r = versuch(lambda: os.rename(a("x"), a("y")))
melde("rename over a closed file", r + (f", B reads {lies(b('y'))!r}" if r == "ok" else ""))
weg("x", "y")

for seite, m in (("same mount", A), ("other mount", B)):
    schreiben(a("x"), b"neu")
    schreiben(a("y"), b"alt")
    fd = os.open(os.path.join(m, "y"), os.O_RDWR)
    r = versuch(lambda: os.rename(a("x"), a("y")))
    if r == "ok":
        r += f", open fd reads {versuch(lambda: os.pread(fd, 10, 0))!r}, B reads {lies(b('y'))!r}"
    r += f", close {zu(fd)}"
    melde(f"rename over a file held open ({seite})", r)
    weg("x", "y")

for seite, m in (("same mount", A), ("other mount", B)):
    schreiben(a("x"), b"quelle")
    fd = os.open(os.path.join(m, "x"), os.O_RDWR)
    r = versuch(lambda: os.rename(a("x"), a("z")))
    if r == "ok":
        r += f", open fd reads {versuch(lambda: os.pread(fd, 10, 0))!r}"
        r += f", write via fd then z reads {versuch(lambda: (os.pwrite(fd, b'Q', 0), os.fsync(fd), lesen(b('z')))[2])!r}"
    r += f", close {zu(fd)}"
    melde(f"rename of a source held open ({seite})", r)
    weg("x", "z")

# --- unlink of an open file ---------------------------------------------------------------------
for seite, m in (("same mount", A), ("other mount", B)):
    schreiben(a("x"), b"offen")
    fd = os.open(os.path.join(m, "x"), os.O_RDWR)
    r = versuch(lambda: os.unlink(a("x")))
    if r == "ok":
        r += f", fd reads {versuch(lambda: os.pread(fd, 10, 0))!r}, name on B {'still there' if os.path.exists(b('x')) else 'gone'}"
        r += f", hidden names left: {[n for n in os.listdir(A) if n.startswith('.')]}"
    r += f", close {zu(fd)}"
    melde(f"unlink of an open file ({seite})", r)
    weg("x")

# --- fsync ----------------------------------------------------------------------------------------
fd = os.open(a("x"), os.O_WRONLY | os.O_CREAT, 0o644)
os.write(fd, b"s")
melde("fsync of a file", versuch(lambda: os.fsync(fd)))
os.close(fd)
dfd = os.open(A, os.O_RDONLY | os.O_DIRECTORY)
melde("fsync of the folder", versuch(lambda: os.fsync(dfd)))
os.close(dfd)
weg("x")

# --- locks ------------------------------------------------------------------------------------------
schreiben(a("l"), b"l")


def flock_probe():
    fa = os.open(a("l"), os.O_RDWR)
    fb = os.open(b("l"), os.O_RDWR)
    fa2 = os.open(a("l"), os.O_RDWR)
    r = versuch(lambda: fcntl.flock(fa, fcntl.LOCK_EX | fcntl.LOCK_NB))
    if r == "ok":
        same = versuch(lambda: fcntl.flock(fa2, fcntl.LOCK_EX | fcntl.LOCK_NB))
        other = versuch(lambda: fcntl.flock(fb, fcntl.LOCK_EX | fcntl.LOCK_NB))
        r = f"takes: ok; second open on A: {same}; on B: {other}"
    for f in (fa, fb, fa2):
        os.close(f)
    return r


def ofd(fd, art):
    return fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhxxxxqqixxxx", art, 0, 0, 0, 0))


def ofd_probe():
    fa = os.open(a("l"), os.O_RDWR)
    fb = os.open(b("l"), os.O_RDWR)
    fa2 = os.open(a("l"), os.O_RDWR)
    r = versuch(lambda: ofd(fa, fcntl.F_WRLCK) and None)
    if r == "ok":
        same = versuch(lambda: ofd(fa2, fcntl.F_WRLCK) and None)
        other = versuch(lambda: ofd(fb, fcntl.F_WRLCK) and None)
        r = f"takes: ok; second open on A: {same}; on B: {other}"
    for f in (fa, fb, fa2):
        os.close(f)
    return r


melde("flock (EAGAIN = held elsewhere, so it crosses)", flock_probe())
melde("OFD lock (EAGAIN = held elsewhere, so it crosses)", ofd_probe())
weg("l")

# --- times --------------------------------------------------------------------------------------------
T1 = 1_500_000_000_123_456_789
T2 = 1_400_000_000_987_654_321
fd = os.open(a("t"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
os.write(fd, b"x" * 5000)
r = versuch(lambda: os.utime(fd, ns=(T1, T1)))
os.close(fd)
time.sleep(0.2)
melde("futimens(T1) on an open fd after a write, then close",
      f"{r}; A sees {os.stat(a('t')).st_mtime_ns - T1:+d} ns from T1, B sees {os.stat(b('t')).st_mtime_ns - T1:+d} ns from T1")
fd = os.open(a("t"), os.O_WRONLY | os.O_TRUNC)
os.write(fd, b"y" * 5000)
os.fsync(fd)
r = versuch(lambda: os.utime(fd, ns=(T1, T1)))
os.close(fd)
melde("write, fsync, futimens(T1), close",
      f"{r}; B sees {os.stat(b('t')).st_mtime_ns - T1:+d} ns from T1")
schreiben(a("t"), b"z" * 5000)
r = versuch(lambda: os.utime(a("t"), ns=(T2, T2)))
melde("utimensat(T2) by path after close",
      f"{r}; A sees {os.stat(a('t')).st_mtime_ns - T2:+d} ns, B sees {os.stat(b('t')).st_mtime_ns - T2:+d} ns from T2")
vor = time.time_ns()
schreiben(a("t"), b"w")
nach = time.time_ns()
m = os.stat(b("t")).st_mtime_ns
melde("mtime stamped by the server for a plain write",
      f"{(m - vor) / 1e6:+.1f} ms after the write began (write took {(nach - vor) / 1e6:.1f} ms), ns part {m % 1_000_000_000}")
weg("t")

# --- identity, modes, statfs ------------------------------------------------------------------------
schreiben(a("i"), b"i")
ia = [os.stat(a("i")).st_ino for _ in range(2)]
fd = os.open(a("i"), os.O_RDONLY)
ia.append(os.fstat(fd).st_ino)
os.close(fd)
ib = [os.stat(b("i")).st_ino, os.stat(b("i")).st_ino]
melde("st_ino on A (stat, stat, fstat) / on B", f"{ia} / {ib}")
melde("st_dev on A / on B", f"{os.stat(a('i')).st_dev} / {os.stat(b('i')).st_dev}")
schreiben(a("j"), b"j")
ij = os.stat(a("j")).st_ino
os.rename(a("j"), a("i"))
melde("st_ino after rename over: A / B / the renamed file's before", f"{os.stat(a('i')).st_ino} / {os.stat(b('i')).st_ino} / {ij}")
r = versuch(lambda: os.chmod(a("i"), 0o600))
melde("chmod 0600", f"{r}; mode on A {oct(os.stat(a('i')).st_mode & 0o7777)}, on B {oct(os.stat(b('i')).st_mode & 0o7777)}")
r = versuch(lambda: os.chmod(a("i"), 0o644))
melde("chmod 0644", f"{r}; mode on A {oct(os.stat(a('i')).st_mode & 0o7777)}, on B {oct(os.stat(b('i')).st_mode & 0o7777)}")
weg("i")
puffer = ctypes.create_string_buffer(256)
libc.statfs(A.encode(), puffer)
melde("statfs f_type", hex(struct.unpack_from("q", puffer)[0]))

# --- how fast B sees A's changes ----------------------------------------------------------------------
schreiben(a("s"), b"1" * 100)
bis(lambda: os.stat(b("s")).st_size == 100)
fd = os.open(a("s"), os.O_WRONLY)
os.pwrite(fd, b"2" * 100, 100)  # not O_APPEND, which smbnetfs refuses
os.close(fd)
melde("size change seen on B after (s)", bis(lambda: os.stat(b("s")).st_size == 200))
alt = os.stat(b("s")).st_mtime_ns
r = versuch(lambda: os.utime(a("s"), ns=(T2, T2)))
melde("mtime change seen on B after (s)" + ("" if r == "ok" else f" (utime: {r})"),
      bis(lambda: os.stat(b("s")).st_mtime_ns == os.stat(a("s")).st_mtime_ns != alt))
schreiben(a("s"), b"3" * 200)
melde("same size, new content, seen on B after (s)", bis(lambda: lesen(b("s")) == b"3" * 200))
weg("s")
os.stat(b(".")) and (os.path.exists(b("n")))
schreiben(a("n"), b"n")
melde("new name seen on B after (s), by stat", bis(lambda: os.path.exists(b("n"))))
os.unlink(a("n"))
melde("removed name gone on B after (s), by stat", bis(lambda: not os.path.exists(b("n"))))
os.listdir(B)
schreiben(a("n2"), b"n")
melde("new name seen on B after (s), by listdir", bis(lambda: "n2" in os.listdir(B)))
os.unlink(a("n2"))
melde("removed name gone on B after (s), by listdir", bis(lambda: "n2" not in os.listdir(B)))
schreiben(a("s"), b"s")
melde("O_APPEND open", versuch(lambda: os.close(os.open(a("s"), os.O_WRONLY | os.O_APPEND))))
weg("s")
