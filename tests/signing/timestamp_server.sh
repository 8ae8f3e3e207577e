# Sourced by the signing tests: start_timestamp_server PKI_DIR starts timestamp_server.py with that
# authority in the background, sets TSA_URL to it, and stops it when the shell exits.
start_timestamp_server() {
  local pki=$1 port_file
  port_file=$(mktemp -u "$pki/tsa-port.XXXXXX")
  python3 "$(dirname "${BASH_SOURCE[0]}")/timestamp_server.py" "$pki/tsa.cnf" "$port_file" &
  TSA_PID=$!
  trap 'kill "$TSA_PID" 2>/dev/null || true' EXIT
  for _ in $(seq 1 300); do
    [ -s "$port_file" ] && break
    kill -0 "$TSA_PID" 2>/dev/null || { echo "the time-stamping server did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$port_file" ] || { echo "the time-stamping server did not tell its port" >&2; return 1; }
  TSA_URL="http://127.0.0.1:$(cat "$port_file")/"
}
