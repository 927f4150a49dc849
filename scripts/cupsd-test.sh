#!/usr/bin/env bash
# A private CUPS scheduler for the tests: its own folder under /tmp, its own free port on the
# loopback, its own spool; the system's CUPS is never touched.
#
#   scripts/cupsd-test.sh start      starts three schedulers and prints, one per line:
#                                    VY_CUPSD_DIR=<folder>   (give it to stop)
#                                    CUPS_SERVER=127.0.0.1:<port>        (the queues below)
#                                    VY_CUPS_EMPTY_SERVER=127.0.0.1:<port> (no queue at all)
#                                    VY_CUPS_DRIVERS_SERVER=127.0.0.1:<port> (real drivers)
#                                    VY_CUPS_RECORD_DIR=<folder>/jobs
#   scripts/cupsd-test.sh stop DIR   stops them and removes DIR.
#
# Queues (each records its jobs: <record dir>/<job id>/options and .../document):
#   vy-many       many papers (A4 default), four bins, 300/600/1200x600 dpi, duplex, colour,
#                 margins, custom sizes; the server's default printer
#   vy-a4         A4 only, no bins, monochrome
#   テストプリンタ  a Japanese UTF-8 name, same model as vy-a4
#
# Queues of the drivers server, made from the PPDs of real Debian driver packages; their own
# filters are left out, so each records the PDF it was sent (its folder is <record dir>/drivers):
#   Epson-WF7010  Gutenprint Epson WF-7010
#   OJ-Pro-8600   hpcups HP Officejet Pro 8600
#   hp-p2055dn    hpcups HP LaserJet P2055dn
#   br-l2340d     brlaser Brother HL-L2340D
#   Office-Laser  OpenPrinting PostScript Ricoh Aficio SP 5210DN
#   ipp-everywhere  the cups-filters IPP Everywhere PPD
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

# A queue from a driver's PPD (lpinfo -m), recording the PDF it is sent instead of printing.
add_driver_queue() {  # server-folder name model
  local dir=$1 name=$2 model=$3 ppd
  add_queue "$name" -v "recorder:/$name" -m "$model"
  ppd=$(mktemp "$dir/$name.XXXXXX")
  {
    grep -v -E '^\*cups(Pre)?Filter2?:' "$dir/ppd/$name.ppd"
    echo '*cupsFilter2: "application/pdf application/pdf 0 -"'
  } > "$ppd"
  add_queue "$name" -P "$ppd"
  rm -f "$ppd"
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

  local drivers_port
  drivers_port=$(free_port)
  write_config "$root/drivers" "$drivers_port"
  mkdir -p "$root/jobs/drivers"
  chmod 0777 "$root/jobs/drivers"
  sed "s|@RECORD_DIR@|$root/jobs/drivers|" "$here/cups/recorder" > "$root/drivers/serverbin/backend/recorder"
  chmod 0700 "$root/drivers/serverbin/backend/recorder"
  run_cupsd "$root/drivers" "$drivers_port"
  export CUPS_SERVER=127.0.0.1:$drivers_port
  add_driver_queue "$root/drivers" Epson-WF7010 gutenprint.5.3://escp2-wf7010/expert
  add_driver_queue "$root/drivers" OJ-Pro-8600 hplip-data:0/ppd/hplip/HP/hp-officejet_pro_8600.ppd
  add_driver_queue "$root/drivers" hp-p2055dn drv:///hpcups.drv/hp-laserjet_p2055dn-pcl3.ppd
  add_driver_queue "$root/drivers" br-l2340d drv:///brlaser.drv/brl2340d.ppd
  add_driver_queue "$root/drivers" Office-Laser \
    openprinting-ppds:0/ppd/openprinting/Ricoh/PS/Ricoh-Aficio_SP_5210DN_PS.ppd
  add_driver_queue "$root/drivers" ipp-everywhere drv:///cupsfilters.drv/pwgrast.ppd

  echo "VY_CUPSD_DIR=$root"
  echo "CUPS_SERVER=127.0.0.1:$port"
  echo "VY_CUPS_EMPTY_SERVER=127.0.0.1:$empty_port"
  echo "VY_CUPS_DRIVERS_SERVER=127.0.0.1:$drivers_port"
  echo "VY_CUPS_RECORD_DIR=$root/jobs"
}

stop() {
  local root=${1:-${VY_CUPSD_DIR:-}}
  case "$root" in
    /tmp/vy-cupsd.*) ;;
    *) echo "usage: $0 stop /tmp/vy-cupsd.XXXXXX" >&2; return 2 ;;
  esac
  local sub pid
  for sub in main empty drivers; do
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
