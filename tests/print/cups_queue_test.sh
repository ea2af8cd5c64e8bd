#!/bin/sh
# The default printer command, `|lp -s`, against a real CUPS queue: a private
# cupsd on a socket of its own, a PDF queue as the default destination, and
# vfind and vdirrun printing to it. Each job must complete and leave a PDF
# with the pages that the form feeds give.
#
# The PDF backend reads its settings from /etc/cups only, so the test runs in
# a mount namespace of its own, where /etc/cups and the backend's spool and
# log directories are empty private mounts: nothing of the machine's CUPS
# configuration is read or written, and the test checks that afterwards.
#
#   sh cups_queue_test.sh BIN_DIR
# Exits 77 (skipped) where no cupsd can be started here.
set -eu
bin=$(cd "${1:?usage: cups_queue_test.sh BIN_DIR}" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  [ -f "$work/log/error_log" ] && tail -20 "$work/log/error_log"
  exit 1
}

[ "$(id -u)" = 0 ] || skip "starting a private cupsd with the PDF backend needs root"
for tool in cupsd lpadmin lpstat lp pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed"

# Every file of the machine's that CUPS and the backend keep their settings,
# spool and logs in: names, modes, sizes, times and contents.
host_state() {
  for path in /etc/cups /var/spool/cups-pdf /var/log/cups; do
    [ -e "$path" ] || continue
    find "$path" -exec ls -ld --time-style=+%s.%N {} \; -type f -exec cksum {} \;
  done
}

if [ "${VT_CUPS_PRIVATE_MOUNTS:-}" != yes ]; then
  command -v unshare >/dev/null 2>&1 || skip "unshare is not installed"
  unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace can be made here"
  before=$(host_state)
  status=0
  VT_CUPS_PRIVATE_MOUNTS=yes unshare --mount --propagation private sh "$0" "$bin" || status=$?
  after=$(host_state)
  if [ "$before" != "$after" ]; then
    printf 'FAILED: the machine'"'"'s CUPS files changed.\nBefore:\n%s\nAfter:\n%s\n' "$before" "$after"
    exit 1
  fi
  exit $status
fi
# Inside the namespace: empty private directories over the machine's (the
# settings are written into the first, the others are the backend's
# defaults, should it fall back on them).
for path in /etc/cups /var/spool/cups-pdf /var/log/cups; do
  [ -d "$path" ] || continue
  mount -t tmpfs -o mode=0755 vantorelware-test "$path" || skip "cannot mount a private $path"
done

work=$(mktemp -d /tmp/vt-cups.XXXXXX)
queue=vantorelware_test_$$
# The backend reads its settings for a queue named in its URI from /etc/cups
# only: here the private mount.
backend_settings=/etc/cups/cups-pdf-$queue.conf
cupsd_pid=""
cleanup() {
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/spool" "$work/spool-pdf" "$work/cache" "$work/state" "$work/log" "$work/ppd" "$work/out" "$work/tree"
chmod 0777 "$work/out"
cat > "$work/cupsd.conf" <<CONF
Listen $work/cups.sock
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
cat > "$work/cups-files.conf" <<CONF
ServerRoot $work
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/spool
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
SystemGroup root
CONF
printf 'Out %s\nAnonDirName %s\nSpool %s\nLog %s\nLabel 1\n' "$work/out" "$work/out" "$work/spool-pdf" "$work/log" \
  > "$backend_settings"

export CUPS_SERVER="$work/cups.sock"
cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" </dev/null >"$work/log/cupsd.out" 2>&1 &
cupsd_pid=$!
started=no
for _ in $(seq 1 50); do
  if lpstat -r 2>/dev/null | grep -q "is running"; then started=yes; break; fi
  kill -0 "$cupsd_pid" 2>/dev/null || break
  sleep 0.2
done
[ "$started" = yes ] || skip "cupsd cannot start here: $(cat "$work/log/cupsd.out" "$work/log/error_log" 2>/dev/null | tail -3)"

model=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ { print $1; exit }')
[ -n "$model" ] || fail "no CUPS-PDF model among the drivers"
lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -m "$model" 2>/dev/null || fail "lpadmin could not add the queue"
lpadmin -d "$queue" || fail "lpadmin could not make the queue the default"

# The fixture: a few text files and programs, drive C on it.
for name in one two three; do echo "$name" > "$work/tree/$name.txt"; done
for name in alpha beta; do printf '#!/bin/sh\n' > "$work/tree/$name"; chmod 0755 "$work/tree/$name"; done

# Runs a program with the default printer (VPRINTER unset), as a user would.
print_with() {
  program=$1
  shift
  (cd "$work/tree" && env -u VPRINTER -u VTOOLS VDRIVES="C=$work/tree" "$bin/$program" "$@" /P /N \
    </dev/null >"$work/log/$program.out" 2>&1) || fail "$program /P ended with $?: $(cat "$work/log/$program.out")"
}

# Waits until the queue holds no job and the backend has written `count` PDFs.
wait_for_pdfs() {
  count=$1
  for _ in $(seq 1 300); do
    pending=$(lpstat -o "$queue" 2>/dev/null | wc -l)
    found=$(find "$work/out" -name '*.pdf' | wc -l)
    [ "$pending" = 0 ] && [ "$found" -ge "$count" ] && return 0
    sleep 0.2
  done
  fail "the queue did not finish: $(lpstat -o "$queue"; lpstat -W completed -o "$queue")"
}

print_with vfind '*.TXT'
wait_for_pdfs 1
print_with vdirrun
wait_for_pdfs 2

completed=$(lpstat -W completed -o "$queue" | wc -l)
[ "$completed" = 2 ] || fail "expected 2 completed jobs, found $completed"

# One form feed ends each printout: one page each, no empty page after it.
for pdf in "$work"/out/*.pdf; do
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
  [ "$pages" = 1 ] || fail "$(basename "$pdf") has $pages pages, expected 1"
done

# The glyphs of the backend's font may carry no text mapping; where they do,
# the listing must be there.
if command -v pdftotext >/dev/null 2>&1; then
  text=$(for pdf in "$work"/out/*.pdf; do pdftotext "$pdf" - 2>/dev/null; done)
  if printf '%s' "$text" | grep -q "Total"; then
    printf '%s' "$text" | grep -q "ONE.TXT" || fail "the vfind printout lacks ONE.TXT"
    printf '%s' "$text" | grep -q "ALPHA.EXE" || fail "the vdirrun printout lacks ALPHA.EXE"
  else
    echo "note: the PDF's text cannot be read back; pages checked only"
  fi
fi
echo "PASSED: 2 jobs completed, 2 PDFs of 1 page each"
