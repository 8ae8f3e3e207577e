#!/usr/bin/env bash
# qpack signing launchers as a release engineer does, with real parts made and ended here: a test
# CA and certificates (make_pki.sh), a .pfx and an encrypted PEM key with passwords, a SoftHSM2
# token holding the key, an RFC 3161 server on 127.0.0.1 (timestamp_server.py), and an external
# signer script through --sign-command. Each signed launcher is checked by osslsigncode verify
# (with the test CA, for the signature and its timestamp), by qpack verify --json natively and by
# this build's qpack.exe under Wine (which must say the same), and still runs its setup program
# under Wine. Then the bad inputs: each gives its own message and exit code and leaves every file
# as it was; a user's file named as qpack's intermediate files once were is never touched.
#   check_signing.sh QPACK QPACK_EXE LAUNCHER PROBE WORK_DIR   (WORK_DIR inside a build tree Wine maps)
set -euo pipefail
qpack=$1 qpack_exe=$2 launcher=$3 probe=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
wine="$here/../wine/wine-run.sh"
rm -rf "$work" && mkdir -p "$work/payload" "$work/out"
pki=$work/pki
"$here/make_pki.sh" "$pki"
source "$here/timestamp_server.sh"
start_timestamp_server "$pki"
export SOFTHSM2_CONF="$pki/softhsm2.conf" PFX_PASSWORD=pfx-secret PEM_PASSWORD=pem-secret TOKEN_PIN=1234
token_key='pkcs11:token=qpack-test;object=signkey;type=private'
softhsm=/usr/lib/softhsm/libsofthsm2.so
# A port nothing listens on: the time-stamping server's, just let go by a socket of our own.
dead_url="http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/"

cp "$probe" "$work/payload/setup.exe"
printf 'read me\n' >"$work/payload/readme.txt"
"$qpack" create --quiet --launcher "$launcher" --launch setup.exe --output "$work/base.exe" "$work/payload"
fresh() { cp "$work/base.exe" "$work/out/$1"; echo "$work/out/$1"; }

fail() { echo "$*" >&2; exit 1; }

# The signature object of qpack verify --json, natively or from qpack.exe under Wine.
signature_json() {
  local json
  if [ "$1" = native ]; then
    json=$("$qpack" verify --json --require-signature "$2") || fail "qpack verify --require-signature $2 failed: $json"
  else
    json=$("$wine" "$qpack_exe" verify --json --require-signature "$("$wine" winepath -w "$2" | tr -d '\r')" | tr -d '\r') ||
      fail "qpack.exe verify --require-signature $2 failed: $json"
  fi
  python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])["signature"], sort_keys=True))' "$json"
}

# check_signed FILE SUBJECT TIMESTAMPED NESTED: verified three ways, and it runs.
check_signed() {
  local file=$1 subject=$2 timestamped=$3 nested=$4 native windows
  osslsigncode verify -in "$file" -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "osslsigncode verify refused $file"; }
  native=$(signature_json native "$file")
  windows=$(signature_json windows "$file")
  [ "$native" = "$windows" ] || fail "qpack and qpack.exe differ on $file: $native / $windows"
  python3 - "$native" "$subject" "$timestamped" "$nested" "$file" <<'PY' || exit 1
import json, sys
signature, subject, timestamped, nested, file = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3] == "yes", int(sys.argv[4]), sys.argv[5]
problems = []
if not (signature["signed"] and signature["valid"]): problems.append("not signed and valid")
if signature["subject"] != subject: problems.append("subject %r" % signature["subject"])
if (signature["timestamp"] is not None) != timestamped: problems.append("timestamp %r" % signature["timestamp"])
if signature["timestamp"] is not None and not signature["timestamp"].endswith("Z"): problems.append("not ISO 8601 UTC")
if signature["nested"] != nested: problems.append("nested %r" % signature["nested"])
if signature["paddingCheckFault"] is not None: problems.append("padding check: %s" % signature["paddingCheckFault"])
if problems: sys.exit("%s: %s (%s)" % (file, ", ".join(problems), signature))
PY
  rm -f "$work/record.txt"
  local record code=0
  record=$("$wine" winepath -w "$work/record.txt" | tr -d '\r')
  PROBE_RECORD="$record" "$wine" "$file" /S >/dev/null 2>&1 || code=$?
  [ -f "$work/record.txt" ] && grep -q '^finished 3:yes' "$work/record.txt" || fail "$file did not run its setup program (exit $code)"
}

signer="CN=Qpack Test Signer, O=Qpack Tests"
ec_signer="CN=Qpack Test EC Signer, O=Qpack Tests"

# The ways to sign, each in one command.
"$qpack" create --quiet --launcher "$launcher" --launch setup.exe --output "$work/out/pem.exe" \
  --certificate "$pki/signer-chain.pem" --key "$pki/signer.key" --timestamp "$TSA_URL" "$work/payload"
check_signed "$work/out/pem.exe" "$signer" yes 0

"$qpack" sign --quiet --pkcs12 "$pki/signer.pfx" --password-env PFX_PASSWORD --timestamp "$TSA_URL" "$(fresh pkcs12.exe)"
check_signed "$work/out/pkcs12.exe" "$signer" yes 0

cp "$work/base.exe" "$work/out/branded.exe"
"$qpack" brand --quiet --version-info "ProductName=Signed Product" --certificate "$pki/signer-chain.pem" \
  --key "$pki/signer-encrypted.key" --password-env PEM_PASSWORD "$work/out/branded.exe"
check_signed "$work/out/branded.exe" "$signer" no 0

"$qpack" sign --quiet --pkcs11-module "$softhsm" --key "$token_key" --certificate "$pki/signer-chain.pem" \
  --password-env TOKEN_PIN --timestamp "$TSA_URL" "$(fresh token.exe)"
check_signed "$work/out/token.exe" "$signer" yes 0

cat >"$work/external-signer.sh" <<SH
#!/bin/sh
# A release's own signing step: signs the file it is given in place.
osslsigncode sign -certs "$pki/ec-signer.pem" -key "$pki/ec-signer.key" -h sha256 -ts "$TSA_URL" -in "\$1" -out "\$1.signed" &&
  mv "\$1.signed" "\$1"
SH
chmod +x "$work/external-signer.sh"
"$qpack" sign --quiet --sign-command "'$work/external-signer.sh' {file}" "$(fresh "external signer's.exe")"
check_signed "$work/out/external signer's.exe" "$ec_signer" yes 0

"$qpack" sign --quiet --certificate "$pki/signer-chain.pem" --key "$pki/signer.key" --timestamp "$dead_url" \
  --timestamp "$TSA_URL" "$(fresh second-server.exe)"
check_signed "$work/out/second-server.exe" "$signer" yes 0

cp "$work/out/pem.exe" "$work/out/appended.exe"
"$qpack" sign --quiet --append --certificate "$pki/ec-signer.pem" --key "$pki/ec-signer.key" "$work/out/appended.exe"
check_signed "$work/out/appended.exe" "$signer" yes 1

cp "$work/out/pem.exe" "$work/out/replaced.exe"
"$qpack" sign --quiet --replace --certificate "$pki/ec-signer.pem" --key "$pki/ec-signer.key" "$work/out/replaced.exe"
check_signed "$work/out/replaced.exe" "$ec_signer" no 0

# qpack.exe signs through a command of Windows' own shell: here one that puts a copy signed before in place.
osslsigncode sign -certs "$pki/signer-chain.pem" -key "$pki/signer.key" -h sha256 -in "$work/base.exe" \
  -out "$work/presigned.exe" >/dev/null
cp "$work/base.exe" "$work/out/windows.exe"
"$wine" "$qpack_exe" sign --quiet --sign-command "copy /y $("$wine" winepath -w "$work/presigned.exe" | tr -d '\r') {file}" \
  "$("$wine" winepath -w "$work/out/windows.exe" | tr -d '\r')" >"$work/windows-sign.log" 2>&1 ||
  { cat "$work/windows-sign.log"; fail "qpack.exe could not sign through a Windows command"; }
check_signed "$work/out/windows.exe" "$signer" no 0

# The bad inputs. Each must fail with its exit code and message and leave every file as it was.
target=$(fresh target.exe)
printf "the user's own\n" >"$target.signed"
printf "the user's own too\n" >"$target.partial"
printf 'not an executable\n' >"$work/out/notes.txt"
cp "$work/out/pem.exe" "$work/out/signed.exe"
listing() { (cd "$work/out" && find . -print0 | LC_ALL=C sort -z | xargs -0 sha256sum 2>/dev/null; find . | LC_ALL=C sort); }
before=$(listing)
# bad CODE MESSAGE ARGUMENTS...: qpack sign must end with CODE and say MESSAGE.
bad() {
  local code=$1 message=$2 got=0
  shift 2
  "$@" >"$work/bad.log" 2>&1 || got=$?
  [ "$got" = "$code" ] || { cat "$work/bad.log"; fail "$* ended with $got, not $code"; }
  grep -qF -- "$message" "$work/bad.log" || { cat "$work/bad.log"; fail "$* did not say: $message"; }
}
bad 5 "Wrong password?" env PFX_PASSWORD=wrong "$qpack" sign --pkcs12 "$pki/signer.pfx" --password-env PFX_PASSWORD "$target"
bad 5 "Wrong password?" env PEM_PASSWORD=wrong "$qpack" sign --certificate "$pki/signer-chain.pem" \
  --key "$pki/signer-encrypted.key" --password-env PEM_PASSWORD "$target"
bad 3 "is encrypted: give --password-env" "$qpack" sign --certificate "$pki/signer-chain.pem" --key "$pki/signer-encrypted.key" "$target"
bad 5 "Login failed" env TOKEN_PIN=4321 "$qpack" sign --pkcs11-module "$softhsm" --key "$token_key" \
  --certificate "$pki/signer-chain.pem" --password-env TOKEN_PIN "$target"
bad 3 "look swapped" "$qpack" sign --certificate "$pki/signer.key" --key "$pki/signer.pem" "$target"
bad 3 "does not allow code signing" "$qpack" sign --certificate "$pki/server.pem" --key "$pki/server.key" "$target"
bad 5 "Failed to get data from $dead_url" "$qpack" sign --certificate "$pki/signer-chain.pem" --key "$pki/signer.key" \
  --timestamp "$dead_url" "$target"
bad 3 "is no Windows executable" "$qpack" sign --certificate "$pki/signer-chain.pem" --key "$pki/signer.key" "$work/out/notes.txt"
bad 3 "is signed already" "$qpack" sign --certificate "$pki/ec-signer.pem" --key "$pki/ec-signer.key" "$work/out/signed.exe"
bad 5 "the signer is down" "$qpack" sign --sign-command "echo the signer is down >&2; exit 4; {file}" "$target"
bad 5 "came out without a signature" "$qpack" sign --sign-command "echo signed {file}, it says" "$target"
bad 5 "came out without a signature" "$qpack" sign --replace --sign-command "true {file}" "$work/out/signed.exe"
bad 3 "does not allow code signing" "$qpack" create --quiet --launcher "$launcher" --launch setup.exe \
  --output "$target" --certificate "$pki/server.pem" --key "$pki/server.key" "$work/payload"
[ "$(listing)" = "$before" ] || { diff <(echo "$before") <(listing) || true; fail "a refused signing changed a file"; }

# Signing succeeds beside the user's files of those names, leaving them as they were.
"$qpack" sign --quiet --certificate "$pki/signer-chain.pem" --key "$pki/signer.key" "$target"
[ "$(cat "$target.signed")" = "the user's own" ] && [ "$(cat "$target.partial")" = "the user's own too" ] ||
  fail "signing touched the user's $target.signed or .partial"
[ -z "$(find "$work/out" -name '.*.qpack-*')" ] || fail "qpack left its scratch directories: $(find "$work/out" -name '.*.qpack-*')"
echo "signed launchers of every way verify and run; every bad input was refused with its own message, files untouched"
