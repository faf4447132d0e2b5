#!/bin/sh
# Regenerates ../countrycode.json from Debian's iso-codes and libphonenumber (run by hand once;
# the build does not run it). Needs: apt-get install iso-codes libphonenumber-dev
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -o "$tmp/gen" "$here/gen_countrycode.cpp" -lphonenumber
"$tmp/gen" > "$tmp/countrycode.json"
mv "$tmp/countrycode.json" "$here/../countrycode.json"
echo "wrote $here/../countrycode.json"
