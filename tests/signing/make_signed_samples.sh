#!/usr/bin/env bash
# Launchers signed in the ways qpack's signature reader must understand, for its tests, in DIR:
#   unsigned.exe         the launcher as it is
#   rsa-timestamped.exe  RSA, SHA-256, the certificate with its chain, with an RFC 3161 timestamp of
#                        the test authority
#   ecdsa-sha384.exe     ECDSA P-256 over SHA-384, no timestamp
#   nested.exe           rsa-timestamped.exe with the ECDSA signature nested in it
#   server-cert.exe      signed with a certificate that does not allow code signing
#   make_signed_samples.sh LAUNCHER DIR
set -euo pipefail
launcher=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir" && mkdir -p "$dir"
"$here/make_pki.sh" "$dir/pki"
source "$here/timestamp_server.sh"
start_timestamp_server "$dir/pki"
pki=$dir/pki
sign() {
  local out=$1
  shift
  osslsigncode sign "$@" -out "$dir/$out" >"$dir/sign.log" 2>&1 || { cat "$dir/sign.log"; exit 1; }
}
cp "$launcher" "$dir/unsigned.exe"
sign rsa-timestamped.exe -certs "$pki/signer-chain.pem" -key "$pki/signer.key" -h sha256 -ts "$TSA_URL" -in "$launcher"
sign ecdsa-sha384.exe -certs "$pki/ec-signer.pem" -key "$pki/ec-signer.key" -h sha384 -in "$launcher"
sign nested.exe -certs "$pki/ec-signer.pem" -key "$pki/ec-signer.key" -h sha256 -nest -in "$dir/rsa-timestamped.exe"
sign server-cert.exe -certs "$pki/server.pem" -key "$pki/server.key" -h sha256 -in "$launcher"
for signed in rsa-timestamped nested; do
  osslsigncode verify -in "$dir/$signed.exe" -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" >"$dir/verify.log" 2>&1 ||
    { cat "$dir/verify.log"; exit 1; }
done
rm -f "$dir/sign.log" "$dir/verify.log"
echo "signed samples in $dir"
