#!/bin/sh
# Makes the TLS fixtures of the loading and socket tests in the given folder: two
# certificate authorities (ca.pem is trusted by the tests, other-ca.pem is not) and
# server certificates for 127.0.0.1 / localhost that are good, expired, for another host
# name, or issued by the unknown authority.
set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
cat > ca.cnf <<'CNF'
[ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
copy_extensions = copy
unique_subject = no
[ anything ]
commonName = supplied
CNF
: > index.txt
echo 1000 > serial
for ca in ca other-ca; do
    key $ca.key
    openssl req -x509 -new -key $ca.key -out $ca.pem -days 2 -subj "/CN=Glimt test $ca" 2>/dev/null
done
# name, signer, subject alternative names, start, end
leaf() {
    key $1.key
    openssl req -new -key $1.key -out $1.csr -subj "/CN=$1" -addext "subjectAltName=$3" 2>/dev/null
    openssl ca -batch -config ca.cnf -cert $2.pem -keyfile $2.key -in $1.csr -out $1.pem \
        -startdate $4 -enddate $5 -notext 2>/dev/null
}
now=$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+1 day' +%Y%m%d%H%M%SZ)
leaf good ca "IP:127.0.0.1,DNS:localhost" $now $later
leaf expired ca "IP:127.0.0.1,DNS:localhost" 20200101000000Z 20200102000000Z
leaf wronghost ca "DNS:elsewhere.example" $now $later
leaf unknownca other-ca "IP:127.0.0.1,DNS:localhost" $now $later
