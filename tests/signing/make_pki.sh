#!/usr/bin/env bash
# A test public key infrastructure made with openssl in DIR, for signing launchers:
#   ca.pem              a root certificate authority
#   signer.pem/.key     an RSA code-signing certificate it issued, and its key
#   signer-chain.pem    that certificate followed by the root's, as a release signs with its chain
#   signer-encrypted.key   that key encrypted (AES-256) with the password "pem-secret"
#   signer.pfx          certificate and key in PKCS #12 with the password "pfx-secret"
#   ec-signer.pem/.key  an ECDSA (P-256) code-signing certificate and key
#   server.pem/.key     a certificate for TLS servers only: no code signing
#   tsa.pem/.key        a time-stamping authority's certificate (critical timeStamping usage)
#   tsa.cnf             openssl ts's configuration for that authority (timestamp_server.py)
#   softhsm2.conf, tokens/   a SoftHSM2 token "qpack-test" (PIN 1234) holding the signer's key
#                       as "signkey", id 01: export SOFTHSM2_CONF=DIR/softhsm2.conf to reach it
#   make_pki.sh DIR
set -euo pipefail
dir=$1
rm -rf "$dir" && mkdir -p "$dir/tokens"
cd "$dir"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Qpack Test Root/O=Qpack Tests" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

# issue NAME SUBJECT KEY_ALGORITHM EXTENSIONS: NAME.key and NAME.pem, issued by the root.
issue() {
  local name=$1 subject=$2 algorithm=$3 extensions=$4
  if [ "$algorithm" = ec ]; then
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$name.key" 2>/dev/null
  else
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$name.key" 2>/dev/null
  fi
  openssl req -new -key "$name.key" -subj "$subject" -out "$name.csr" 2>/dev/null
  printf '%b' "$extensions" >"$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile "$name.ext" \
    -out "$name.pem" 2>/dev/null
  rm -f "$name.csr" "$name.ext"
}
issue signer "/CN=Qpack Test Signer/O=Qpack Tests" rsa \
  "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\n"
issue ec-signer "/CN=Qpack Test EC Signer/O=Qpack Tests" ec "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
issue server "/CN=server.example" rsa "extendedKeyUsage=serverAuth\n"
issue tsa "/CN=Qpack Test Time Stamps" rsa "keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"

cat signer.pem ca.pem >signer-chain.pem
openssl pkey -in signer.key -aes256 -passout pass:pem-secret -out signer-encrypted.key
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout pass:pfx-secret -out signer.pfx

cat >tsa.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $dir/tsa.serial
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
certs = $dir/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsa.serial

cat >softhsm2.conf <<CNF
directories.tokendir = $dir/tokens
objectstore.backend = file
log.level = ERROR
CNF
export SOFTHSM2_CONF="$dir/softhsm2.conf"
softhsm2-util --init-token --free --label qpack-test --pin 1234 --so-pin 5678 >/dev/null
openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer-pkcs8.key
softhsm2-util --import signer-pkcs8.key --token qpack-test --label signkey --id 01 --pin 1234 >/dev/null
rm -f signer-pkcs8.key
