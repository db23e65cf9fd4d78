#!/usr/bin/env bash
# Test certificates for the loopback servers: a test CA (trusted in the test
# prefix) and a server certificate for the loopback host names (the .test names
# that the test prefix's hosts file maps to 127.0.0.1), 127.0.0.1, the host
# that only a proxy reaches and the one that only the test DNS responder resolves.
# Usage: make_certs.sh DIR
# Also certificates that a client must refuse: unknown-ca.pem (chains to a CA
# nobody trusts), self-signed.pem, wrong-host.pem (test CA, names only
# wrong-host.invalid) and expired.pem (test CA, valid 2020 only); each with its
# .key. And revocation-offline.pem, to be accepted: test CA, its revocation
# source a loopback port where nothing answers. And stats-ecdsa.pem, the report
# collector's ECDSA P-256 certificate for stats.vexaro.test. Safe to rerun: existing files are kept, except server certificates made
# before the loopback host names existed (the CA stays, so trusting prefixes do).
set -euo pipefail
DIR="$1"
mkdir -p "$DIR"
cd "$DIR"
LOOPBACK_NAMES="DNS:pkg.vexaro.test,DNS:stats.vexaro.test"

if [ -f server.pem ] && ! openssl x509 -in server.pem -noout -text | grep -q "dns-only.vexaro.test"; then
  rm -f server.pem unknown-ca.pem expired.pem
fi

if [ ! -f ca.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
    -subj "/CN=Vexaro Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  rm -f server.pem
fi
if [ ! -f server.pem ] && [ -f ca.key ]; then
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
    -subj "/CN=127.0.0.1" 2>/dev/null
  cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$LOOPBACK_NAMES,IP:127.0.0.1,DNS:proxied.vexaro.test,DNS:dns-only.vexaro.test
EXT
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
    -days 825 -extfile server.ext 2>/dev/null
  rm -f server.csr
fi

# The report collector's: an ECDSA P-256 key (the cheaper handshake, and the
# one Windows 7 negotiates AES-GCM with), from the same test CA.
if [ ! -f stats-ecdsa.pem ] && [ -f ca.key ]; then
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout stats-ecdsa.key \
    -out stats-ecdsa.csr -subj "/CN=stats.vexaro.test" 2>/dev/null
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=DNS:stats.vexaro.test,IP:127.0.0.1" \
    > stats-ecdsa.ext
  openssl x509 -req -in stats-ecdsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out stats-ecdsa.pem -days 825 -sha256 -extfile stats-ecdsa.ext 2>/dev/null
  rm -f stats-ecdsa.csr
fi

# The refused ones need the test CA's key; a directory made without it gets none.
[ -f ca.key ] || exit 0

leaf_ext() {  # subjectAltName
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=$1"
}

if [ ! -f unknown-ca.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout unknown-root.key -out unknown-root.pem \
    -days 3650 -subj "/CN=Untrusted Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout unknown-ca.key -out unknown-ca.csr \
    -subj "/CN=127.0.0.1" 2>/dev/null
  leaf_ext "$LOOPBACK_NAMES,IP:127.0.0.1,DNS:proxied.vexaro.test" > unknown-ca.ext
  openssl x509 -req -in unknown-ca.csr -CA unknown-root.pem -CAkey unknown-root.key \
    -CAcreateserial -out unknown-ca.pem -days 825 -extfile unknown-ca.ext 2>/dev/null
  rm -f unknown-ca.csr
fi

if [ ! -f self-signed.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout self-signed.key -out self-signed.pem \
    -days 825 -subj "/CN=pkg.vexaro.test" -addext "subjectAltName=$LOOPBACK_NAMES" \
    -addext "extendedKeyUsage=serverAuth" 2>/dev/null
fi

if [ ! -f revocation-offline.pem ]; then
  # Test CA; its CRL is named at a loopback port where nothing answers.
  openssl req -newkey rsa:2048 -nodes -keyout revocation-offline.key \
    -out revocation-offline.csr -subj "/CN=pkg.vexaro.test" 2>/dev/null
  { leaf_ext "$LOOPBACK_NAMES"; echo "crlDistributionPoints=URI:http://127.0.0.1:9/test-ca.crl"; } \
    > revocation-offline.ext
  openssl x509 -req -in revocation-offline.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out revocation-offline.pem -days 825 -extfile revocation-offline.ext 2>/dev/null
  rm -f revocation-offline.csr
fi

if [ ! -f wrong-host.pem ]; then
  openssl req -newkey rsa:2048 -nodes -keyout wrong-host.key -out wrong-host.csr \
    -subj "/CN=wrong-host.invalid" 2>/dev/null
  leaf_ext "DNS:wrong-host.invalid" > wrong-host.ext
  openssl x509 -req -in wrong-host.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out wrong-host.pem -days 825 -extfile wrong-host.ext 2>/dev/null
  rm -f wrong-host.csr
fi

if [ ! -f expired.pem ]; then
  # `openssl x509 -req` cannot back-date; a throw-away `openssl ca` set-up can.
  rm -rf expired-ca && mkdir expired-ca
  touch expired-ca/index.txt
  echo 1000 > expired-ca/serial
  cat > expired-ca/ca.cnf <<CNF
[ca]
default_ca = test
[test]
dir = $PWD/expired-ca
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $PWD/ca.pem
private_key = $PWD/ca.key
default_md = sha256
policy = any
copy_extensions = none
x509_extensions = leaf
[any]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
keyUsage = digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $LOOPBACK_NAMES,IP:127.0.0.1,DNS:proxied.vexaro.test
CNF
  openssl req -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr \
    -subj "/CN=127.0.0.1" 2>/dev/null
  openssl ca -batch -config expired-ca/ca.cnf -in expired.csr -out expired.pem \
    -startdate 20200101000000Z -enddate 20201231000000Z -notext 2>/dev/null
  rm -rf expired.csr expired-ca
fi
