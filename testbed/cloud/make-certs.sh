#!/bin/sh
# Makes the fake cloud's test CA and server certificates in the folder given as $1:
#   ca.pem                  the test CA (clients trust it as an extra CA file)
#   server.pem server.key   the certificate whose key clients pin
#   other.pem  other.key    a certificate from the same CA for the same names, key not pinned
#   pinned-key.txt          "sha256//<base64>" of server.key's public key
#   unpinned-key.txt        the same for other.key
# Both certificates name 127.0.0.1, ::1, localhost, zqcloud.test and *.zqcloud.test.
# Runs once per build tree: when the set is complete it does nothing. The set is made in
# a temporary folder and moved into place, so parallel callers never see half of it.
set -eu
out=${1:?usage: make-certs.sh <folder> [openssl]}
openssl=${2:-openssl}

complete() {
    for f in ca.pem server.pem server.key other.pem other.key pinned-key.txt unpinned-key.txt; do
        [ -s "$1/$f" ] || return 1
    done
}
complete "$out" && exit 0

parent=$(dirname "$out")
mkdir -p "$parent"
tmp=$(mktemp -d "$parent/.certs.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

cat > leaf.ext <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost, DNS:zqcloud.test, DNS:*.zqcloud.test
EXT

"$openssl" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -keyout ca.key -out ca.pem -subj "/CN=ZQ Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

serial=1
for name in server other; do
    "$openssl" req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
        -keyout "$name.key" -out "$name.csr" -subj "/CN=zqcloud.test" 2>/dev/null
    "$openssl" x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -set_serial $serial \
        -days 3650 -extfile leaf.ext -out "$name.pem" 2>/dev/null
    serial=$((serial + 1))
done

pin() {
    printf 'sha256//%s\n' "$("$openssl" pkey -in "$1" -pubout -outform DER |
        "$openssl" dgst -sha256 -binary | "$openssl" base64 -A)"
}
pin server.key > pinned-key.txt
pin other.key > unpinned-key.txt
rm -f ./*.csr leaf.ext ca.key

complete "$tmp"
chmod 755 "$tmp"
# Another run may have finished first; its set is as good as ours.
if ! mv -T "$tmp" "$out" 2>/dev/null; then
    complete "$out" || { echo "make-certs.sh: cannot install $out" >&2; exit 1; }
fi
trap - EXIT
