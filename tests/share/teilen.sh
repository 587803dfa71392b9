# Network shares for the tests of two machines; sourced. Each starter serves the folder $DATA
# with a server of its kind, configured inside $WORK only, mounts it twice and sets A and B to
# the data folder as each mount shows it: the programs work there, never in $DATA. A share that
# cannot start ends the test with the reason. What a starter sets up, it puts on
# TEILEN_AUFRAEUMEN, which teilen_aufraeumen undoes last first; call it from the EXIT trap.
#
#   teilen_starten KIND      sshfs | smb | gluster
#   teilen_alleine KIND      the same in a work folder of its own, undone at the script's end
#   teilen_server_anhalten   SIGSTOP to every process of the server, so that calls on the
#                            mounts wait
#   teilen_server_toeten     SIGKILL to them: the mounts' connections break
#   teilen_server_starten    the server again, with the same configuration, and waits until
#                            both mounts work again
#   TEILEN_LOGS              the server's and the mounts' logs, to show when a test fails

TEILEN_AUFRAEUMEN=()
TEILEN_LOGS=()
TEILEN_ART=
SERVER_PID=

teilen_fehler() {
    echo "FAIL: $*" >&2
    exit 1
}

teilen_aufraeumen() {
    local i
    for ((i = ${#TEILEN_AUFRAEUMEN[@]} - 1; i >= 0; i--)); do
        eval "${TEILEN_AUFRAEUMEN[i]}" 2>/dev/null || true
    done
    TEILEN_AUFRAEUMEN=()
}

# nachkommen PID: PID and all its descendants, parents first.
nachkommen() {
    local kind
    echo "$1"
    for kind in $(pgrep -P "$1" 2>/dev/null); do nachkommen "$kind"; done
}

# hoert PORT: whether something listens on that port of this machine.
hoert() { ss -H -ltn "sport = :$1" 2>/dev/null | grep -q .; }

# frei_port: a port nobody listens on at the moment; the caller retries if it is taken later.
frei_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 30000))
        hoert "$port" || { echo "$port"; return; }
    done
    teilen_fehler "no free port found"
}

# server_bereit TRIES COMMAND...: waits, TRIES looks 0.1 s apart, until COMMAND says the server
# SERVER_PID serves; one that ends first or never serves is stopped and forgotten (status 1).
server_bereit() {
    local versuche=$1
    shift
    for _ in $(seq "$versuche"); do
        "$@" && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=
    return 1
}

# aushaengen MOUNTPOINT: unmounts a FUSE mount, lazily if it is busy or its server is gone.
aushaengen() {
    mountpoint -q "$1" || return 0
    timeout 10 fusermount3 -u "$1" 2>/dev/null || timeout 10 umount "$1" 2>/dev/null ||
        umount -l "$1"
}

# bis_bereit SECONDS: waits until a file written on A reads back on B.
bis_bereit() {
    local ende=$((SECONDS + $1)) probe=probe.$$.$RANDOM
    until echo gleich 2>/dev/null >"$A/$probe" &&
        [ "$(timeout 10 cat "$B/$probe" 2>/dev/null)" = gleich ]; do
        [ "$SECONDS" -lt "$ende" ] || return 1
        sleep 0.3
    done
    timeout 10 rm -f "$A/$probe"
}

# teilen_alleine KIND: for a script of its own (a probe, a benchmark): a work folder, the share
# started in it, and both undone when the script ends.
teilen_alleine() {
    WORK=$(mktemp -d /tmp/qnb-teilen.XXXXXX)
    DATA=$WORK/ordner
    mkdir "$DATA"
    trap teilen_alleine_beenden EXIT
    teilen_starten "$1"
}

teilen_alleine_beenden() {
    local status=$?
    set +e
    teilen_aufraeumen
    rm -rf --one-file-system "$WORK"
    exit "$status"
}

teilen_starten() {
    : "${WORK:?}" "${DATA:?}"
    TEILEN_ART=$1
    [ -c /dev/fuse ] || teilen_fehler "/dev/fuse is missing"
    case "$1" in
    sshfs) sshfs_starten ;;
    smb) smb_starten ;;
    gluster) gluster_starten ;;
    *) teilen_fehler "unknown share kind '$1' (sshfs | smb | gluster)" ;;
    esac
    bis_bereit 30 || teilen_fehler "$1: a file written on A does not read back on B"
}

teilen_server_anhalten() {
    local pid
    for pid in $(server_pids); do kill -STOP "$pid" 2>/dev/null; done
}

teilen_server_toeten() {
    local pid pids
    pids=$(server_pids)
    for pid in $pids; do kill -9 "$pid" 2>/dev/null; done
    for pid in $pids; do
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    done
    [ -z "$SERVER_PID" ] || wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
    return 0
}

teilen_server_starten() {
    "${TEILEN_ART}_server"
    bis_bereit 60 || teilen_fehler "$TEILEN_ART: the mounts do not work again after the restart"
}

server_pids() {
    case "$TEILEN_ART" in
    sshfs | smb) [ -z "$SERVER_PID" ] || nachkommen "$SERVER_PID" ;;
    gluster) gluster_pids ;;
    esac
}

werkzeuge() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            teilen_fehler "$tool is missing: install the packages of tools/debian-packages-test.txt"
    done
}

# --- sshfs: a private sshd, SFTP ---------------------------------------------------------------
sshfs_starten() {
    werkzeuge /usr/sbin/sshd ssh-keygen sshfs fusermount3 mountpoint ss
    local m
    ssh-keygen -q -t ed25519 -N '' -f "$WORK/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$WORK/client_key"
    cp "$WORK/client_key.pub" "$WORK/authorized_keys"
    mkdir -p /run/sshd # its privilege separation folder, fixed at build time
    TEILEN_LOGS+=("$WORK/sshd.log")
    TEILEN_AUFRAEUMEN+=(teilen_server_toeten)
    for _ in 1 2 3 4 5; do
        SSH_PORT=$(frei_port)
        sshfs_server && break
    done
    [ -n "$SERVER_PID" ] || teilen_fehler "sshd did not start: $(cat "$WORK/sshd.log")"
    A=$WORK/a B=$WORK/b
    mkdir -p "$A" "$B"
    # Without cache=no, one mount sees the other's file sizes up to 20 s late; reconnect
    # brings a mount back after a restart of the server.
    for m in "$A" "$B"; do
        TEILEN_AUFRAEUMEN+=("aushaengen $m")
        sshfs -p "$SSH_PORT" -o "IdentityFile=$WORK/client_key,StrictHostKeyChecking=no,\
UserKnownHostsFile=/dev/null,BatchMode=yes,cache=no,attr_timeout=0,entry_timeout=0,\
negative_timeout=0,reconnect,ServerAliveInterval=2,ServerAliveCountMax=3" \
            "root@127.0.0.1:$DATA" "$m" || teilen_fehler "sshfs could not mount $m"
    done
}

sshfs_server() {
    cat >"$WORK/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $SSH_PORT
HostKey $WORK/host_key
AuthorizedKeysFile $WORK/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
PidFile none
Subsystem sftp internal-sftp
EOF
    : >"$WORK/sshd.log"
    /usr/sbin/sshd -D -e -f "$WORK/sshd_config" 2>>"$WORK/sshd.log" &
    SERVER_PID=$!
    server_bereit 50 grep -q 'Server listening' "$WORK/sshd.log"
}

# --- SMB: smbd, and two smbnetfs mounts ----------------------------------------------------------
# smbnetfs shows the network as folders <host>/<share>; libsmbclient takes a port only from
# the host's name ("127.0.0.1:PORT"), never from "smb ports" in its smb.conf, so the data
# folder of each mount is <mount>/127.0.0.1:PORT/qnb.
smb_starten() {
    werkzeuge smbd smbpasswd smbnetfs fusermount3 mountpoint ss
    local m seite
    mkdir -p "$WORK/smb/lock" "$WORK/smb/state" "$WORK/smb/cache" "$WORK/smb/private" \
        "$WORK/smb/pid" "$WORK/smb/log"
    TEILEN_LOGS+=("$WORK/smb/log/smbd.out")
    TEILEN_AUFRAEUMEN+=(teilen_server_toeten)
    for _ in 1 2 3 4 5; do
        SMB_PORT=$(frei_port)
        cat >"$WORK/smb/smb.conf" <<EOF
[global]
  interfaces = lo
  bind interfaces only = yes
  smb ports = $SMB_PORT
  disable netbios = yes
  server role = standalone server
  lock directory = $WORK/smb/lock
  state directory = $WORK/smb/state
  cache directory = $WORK/smb/cache
  private dir = $WORK/smb/private
  pid directory = $WORK/smb/pid
  ncalrpc dir = $WORK/smb/lock/ncalrpc
  binddns dir = $WORK/smb/lock/bind-dns
  log file = $WORK/smb/log/smbd.log
  passdb backend = tdbsam:$WORK/smb/private/passdb.tdb
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[qnb]
  path = $DATA
  read only = no
  force user = root
EOF
        [ -s "$WORK/smb/private/passdb.tdb" ] ||
            printf 'qnb-teilen\nqnb-teilen\n' |
            smbpasswd -c "$WORK/smb/smb.conf" -s -a root >/dev/null ||
            teilen_fehler "smbpasswd could not add root"
        smb_server && break
    done
    [ -n "$SERVER_PID" ] || teilen_fehler "smbd did not start: $(tail -n 20 "$WORK/smb/log/smbd.out")"
    for seite in a b; do
        m=$WORK/smb_$seite
        mkdir -p "$m" "$WORK/home_$seite/.smb"
        # Its own smb.conf, so that the system's never applies.
        printf '[global]\n  client min protocol = SMB2\n' >"$WORK/home_$seite/.smb/smb.conf"
        cat >"$WORK/home_$seite/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
use_libsecret "false"
smb_timeout 10000
auth "root" "qnb-teilen"
host "127.0.0.1:$SMB_PORT" visible=true
log_file "$WORK/smb/log/smbnetfs_$seite.log"
EOF
        chmod 600 "$WORK/home_$seite/.smb/"*
        TEILEN_LOGS+=("$WORK/smb/log/smbnetfs_$seite.log")
        TEILEN_AUFRAEUMEN+=("aushaengen $m")
        HOME=$WORK/home_$seite smbnetfs -o attr_timeout=0,entry_timeout=0,negative_timeout=0 \
            "$m" || teilen_fehler "smbnetfs could not mount $m"
    done
    A=$WORK/smb_a/127.0.0.1:$SMB_PORT/qnb B=$WORK/smb_b/127.0.0.1:$SMB_PORT/qnb
    for _ in $(seq 50); do
        [ -d "$A" ] && [ -d "$B" ] && break
        sleep 0.2
    done
    [ -d "$A" ] && [ -d "$B" ] ||
        teilen_fehler "smbnetfs shows no share: $(tail -n 5 "$WORK/smb/log/smbnetfs_a.log" 2>&1)"
}

smb_server() {
    smbd -F --no-process-group --debug-stdout -s "$WORK/smb/smb.conf" \
        >>"$WORK/smb/log/smbd.out" 2>&1 &
    SERVER_PID=$!
    server_bereit 50 hoert "$SMB_PORT"
}

# --- GlusterFS: glusterd, one volume of one brick, two FUSE mounts -------------------------------
# glusterd takes its working and run folders from a volume file of its own. Its CLI refuses a
# brick on "127.0.0.1" by name; 127.0.0.2 is loopback all the same. Two things glusterd puts
# in fixed places: each brick's log in /var/log/glusterfs/bricks and its socket in
# /var/run/gluster, both named after this run, removed again; it adds to cmd_history.log there.
gluster_starten() {
    werkzeuge glusterd gluster mount.glusterfs mountpoint ss
    local m seite
    mkdir -p "$WORK/gluster/wd" "$WORK/gluster/run" "$WORK/gluster/log"
    TEILEN_LOGS+=("$WORK/gluster/log/glusterd.log" "$WORK/gluster/log/cli.log")
    TEILEN_AUFRAEUMEN+=(gluster_aufraeumen)
    # The bricks ask glusterd on its standard port, whatever port it listens on.
    GLUSTER_PORT=24007
    ! hoert "$GLUSTER_PORT" ||
        teilen_fehler "port $GLUSTER_PORT is taken: $(ss -H -ltnp "sport = :$GLUSTER_PORT")"
    cat >"$WORK/gluster/glusterd.vol" <<EOF
volume management
type mgmt/glusterd
option working-directory $WORK/gluster/wd
option run-directory $WORK/gluster/run
option glusterd-sockfile $WORK/gluster/run/glusterd.socket
option transport-type socket
option transport.address-family inet
option transport.socket.bind-address 127.0.0.2
option transport.socket.listen-port $GLUSTER_PORT
option ping-timeout 0
option event-threads 1
end-volume
EOF
    gluster_server
    [ -n "$SERVER_PID" ] ||
        teilen_fehler "glusterd did not start: $(tail -n 20 "$WORK/gluster/log/glusterd.log")"
    GLUSTER_BRICK_LOG=/var/log/glusterfs/bricks/$(echo "${DATA#/}" | tr / -).log
    gluster_cli volume create qnb "127.0.0.2:$DATA" force >/dev/null ||
        teilen_fehler "gluster volume create failed: $(tail -n 5 "$WORK/gluster/log/cli.log")"
    # Without the client's caches: with them a machine reads another's new file up to a second
    # late, an older version that no program can tell from the current one.
    for option in performance.quick-read performance.io-cache performance.read-ahead \
        performance.stat-prefetch performance.open-behind performance.write-behind \
        performance.readdir-ahead performance.nl-cache; do
        gluster_cli volume set qnb "$option" off >/dev/null ||
            teilen_fehler "gluster volume set $option off failed: $(tail -n 5 "$WORK/gluster/log/cli.log")"
    done
    gluster_cli volume start qnb >/dev/null ||
        teilen_fehler "gluster volume start failed: $(tail -n 5 "$WORK/gluster/log/glusterd.log")"
    GLUSTER_BRICK_SOCKET=$(tr '\0' '\n' <"/proc/$(gluster_brick_pid)/cmdline" 2>/dev/null |
        grep -A1 -x -- -S | tail -n 1)
    for seite in a b; do
        m=$WORK/$seite
        mkdir -p "$m"
        TEILEN_LOGS+=("$WORK/gluster/log/mount_$seite.log")
        TEILEN_AUFRAEUMEN+=("aushaengen $m")
        timeout 60 mount -t glusterfs -o "log-file=$WORK/gluster/log/mount_$seite.log,\
attribute-timeout=0,entry-timeout=0,negative-timeout=0" \
            "127.0.0.2:/qnb" "$m" || teilen_fehler "mount -t glusterfs of $m failed"
    done
    A=$WORK/a B=$WORK/b
}

gluster_cli() {
    timeout 60 gluster --mode=script --glusterd-sock="$WORK/gluster/run/glusterd.socket" \
        --log-file="$WORK/gluster/log/cli.log" "$@"
}

# Restarted, glusterd starts the bricks of the started volume again by itself.
gluster_server() {
    glusterd -N -f "$WORK/gluster/glusterd.vol" -l "$WORK/gluster/log/glusterd.log" &
    SERVER_PID=$!
    server_bereit 100 gluster_bereit
}

gluster_bereit() { [ -S "$WORK/gluster/run/glusterd.socket" ] && hoert "$GLUSTER_PORT"; }

gluster_brick_pid() {
    cat "$WORK"/gluster/run/vols/qnb/*.pid 2>/dev/null | head -n 1
}

gluster_pids() {
    local brick
    [ -z "$SERVER_PID" ] || echo "$SERVER_PID"
    brick=$(gluster_brick_pid)
    [ -n "$brick" ] && [ -d "/proc/$brick" ] && echo "$brick"
    return 0
}

gluster_aufraeumen() {
    local brick
    brick=$(gluster_brick_pid)
    [ -n "$SERVER_PID" ] && gluster_cli volume stop qnb force >/dev/null 2>&1
    teilen_server_toeten
    [ -n "$brick" ] && kill -9 "$brick" 2>/dev/null
    [ -n "${GLUSTER_BRICK_LOG:-}" ] && rm -f "$GLUSTER_BRICK_LOG"
    [ -n "${GLUSTER_BRICK_SOCKET:-}" ] && rm -f "$GLUSTER_BRICK_SOCKET"
    return 0
}

