#!/usr/bin/env bash
# A private CUPS scheduler for the tests: its own folder under /tmp, its own free port on the
# loopback, its own spool; the system's CUPS is never touched.
#
#   scripts/cupsd-test.sh start      starts two schedulers and prints, one per line:
#                                    VY_CUPSD_DIR=<folder>   (give it to stop)
#                                    CUPS_SERVER=127.0.0.1:<port>        (the queues below)
#                                    VY_CUPS_EMPTY_SERVER=127.0.0.1:<port> (no queue at all)
#                                    VY_CUPS_RECORD_DIR=<folder>/jobs
#   scripts/cupsd-test.sh stop DIR   stops them and removes DIR.
#
# Queues (each records its jobs: <record dir>/<job id>/options and .../document):
#   vy-many       many papers (A4 default), four bins, 300/600/1200x600 dpi, duplex, colour,
#                 margins, custom sizes; the server's default printer
#   vy-a4         A4 only, no bins, monochrome
#   テストプリンタ  a Japanese UTF-8 name, same model as vy-a4
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

write_config() {  # folder port
  local dir=$1 port=$2
  mkdir -p "$dir"/{spool,cache,state,logs,serverbin/backend,ppd}
  chmod 0755 "$dir" "$dir"/spool
  cat > "$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel warn
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
MaxJobs 0
PreserveJobHistory No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    AuthType None
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/logs/error_log
AccessLog $dir/logs/access_log
PageLog $dir/logs/page_log
DataDir /usr/share/cups
ServerBin $dir/serverbin
FileDevice Yes
Sandboxing Relaxed
CONF
  local f
  for f in /usr/lib/cups/*; do
    [ "$(basename "$f")" = backend ] || ln -s "$f" "$dir/serverbin/"
  done
  for f in /usr/lib/cups/backend/*; do ln -s "$f" "$dir/serverbin/backend/"; done
}

run_cupsd() {  # folder port
  local dir=$1 port=$2
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" > "$dir/logs/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  local i
  for i in $(seq 1 100); do
    if CUPS_SERVER=127.0.0.1:$port lpstat -r 2>/dev/null | grep -q 'is running'; then return 0; fi
    sleep 0.1
  done
  echo "cupsd on port $port did not start; see $dir/logs" >&2
  return 1
}

add_queue() {  # name lpadmin-arguments...
  local name=$1 out
  shift
  # lpadmin warns that PPD files are deprecated on every call; keep only real errors.
  if ! out=$(lpadmin -p "$name" -E "$@" 2>&1); then
    echo "$out" >&2
    return 1
  fi
  echo "$out" | grep -v -i 'deprecated' >&2 || true
}

start() {
  local root
  root=$(mktemp -d /tmp/vy-cupsd.XXXXXX)
  chmod 0755 "$root"
  mkdir -p "$root/jobs"
  chmod 0777 "$root/jobs"

  local port empty_port
  port=$(free_port)
  write_config "$root/main" "$port"
  sed "s|@RECORD_DIR@|$root/jobs|" "$here/cups/recorder" > "$root/main/serverbin/backend/recorder"
  # Mode 0700: cupsd runs the backend as root, so it can write the record folder.
  chmod 0700 "$root/main/serverbin/backend/recorder"
  run_cupsd "$root/main" "$port"

  empty_port=$(free_port)
  write_config "$root/empty" "$empty_port"
  run_cupsd "$root/empty" "$empty_port"

  export CUPS_SERVER=127.0.0.1:$port
  add_queue vy-many -v recorder:/many -P "$here/cups/many-papers.ppd"
  add_queue vy-a4 -v recorder:/a4 -P "$here/cups/a4-only.ppd"
  add_queue "テストプリンタ" -v recorder:/ja -P "$here/cups/a4-only.ppd"
  lpadmin -d vy-many

  echo "VY_CUPSD_DIR=$root"
  echo "CUPS_SERVER=127.0.0.1:$port"
  echo "VY_CUPS_EMPTY_SERVER=127.0.0.1:$empty_port"
  echo "VY_CUPS_RECORD_DIR=$root/jobs"
}

stop() {
  local root=${1:-${VY_CUPSD_DIR:-}}
  case "$root" in
    /tmp/vy-cupsd.*) ;;
    *) echo "usage: $0 stop /tmp/vy-cupsd.XXXXXX" >&2; return 2 ;;
  esac
  local sub pid
  for sub in main empty; do
    if [ -f "$root/$sub/cupsd.pid" ]; then
      pid=$(cat "$root/$sub/cupsd.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  done
  rm -rf "$root"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start | stop DIR" >&2; exit 2 ;;
esac
